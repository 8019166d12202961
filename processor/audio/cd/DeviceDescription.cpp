/*
 * Builds a drive's display text from its INQUIRY data: vendor in bytes 8–15, product in 16–31 and
 * revision in 32–35. Its adapter:target:LUN address follows, and the result is cut to 64
 * characters.
 */
#include "audio/cd/DeviceDescription.h"

#include <cstdio>

namespace kalderin::cd {

namespace {

// An INQUIRY text field without its padding spaces; bytes beyond the data are absent.
std::string field(const uint8_t* inquiry, size_t length, size_t offset, size_t size) {
    std::string text;
    // Copying stops at the end of the data or at a NUL. Unprintable bytes become spaces, and
    // trailing spaces are trimmed, so data shorter than 36 bytes gives empty or partial fields.
    for (size_t i = offset; i < offset + size && i < length; ++i) {
        const char c = static_cast<char>(inquiry[i]);
        if (c == '\0') break;
        text.push_back(c >= 0x20 && c < 0x7F ? c : ' ');
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

std::string deviceDescription(const uint8_t* inquiry, size_t length, const DeviceAddress& address) {
    const std::string vendor = field(inquiry, length, 8, 8);
    const std::string product = field(inquiry, length, 16, 16);
    const std::string revision = field(inquiry, length, 32, 4);
    char text[160];
    std::snprintf(text, sizeof text, "%s, %s v%s (%d:%d:%d)", vendor.c_str(), product.c_str(), revision.c_str(),
                  address.adapter, address.target, address.lun);
    std::string result = text;
    // The 160-byte buffer takes the whole formatted text; only the finished string is cut to 64
    // characters.
    if (result.size() > kDescriptionLimit) result.resize(kDescriptionLimit);
    return result;
}

}  // namespace kalderin::cd
