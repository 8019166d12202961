/*
 * Persists the map as a signature, a version, an entry count and then key and value string pairs.
 */
#include "result/ResultIndex.h"

#include <exception>

#include "platform/Platform.h"

namespace kalderin {

void ResultIndex::save(ArchiveFile& archive) {
    archive.writeSignature(kSignature);
    archive.writeU32(kVersion);
    archive.writeU32(static_cast<uint32_t>(entries.size()));
    for (const auto& [key, value] : entries) {
        archive.writeString(key);
        archive.writeString(value);
    }
}

void ResultIndex::load(ArchiveFile& archive) {
    try {
        archive.readSignature(kSignature);
        archive.readVersion(kVersion);
        uint32_t count = archive.readU32();
        for (uint32_t i = 0; i < count; ++i) {
            std::string key = archive.readString();
            std::string value = archive.readString();
            // A pair whose file has vanished is skipped, and for a repeated key emplace keeps the
            // entry already in the map.
            if (platform::fileExists(key) && platform::fileExists(value)) entries.emplace(std::move(key), std::move(value));
        }
    } catch (const std::exception&) {
        // Clearing also drops entries read before the error, so a damaged file yields an empty
        // map.
        entries.clear();
    }
}

}  // namespace kalderin
