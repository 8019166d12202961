/*
 * Turns the engine's "{time, name}" sequence text into ChordItems, then into lab lines or JSON
 * string literals. parseSequence produces the items that toLab walks, and toLab uses labLabel for
 * each segment's label. jsonString escapes any string on its own. No state is kept between calls.
 */
#include "tools/SequenceFormats.h"

#include <charconv>
#include <cstdio>

namespace tool {

// Each item runs from '{' to the first '}' after it, and the first ',' must come before that
// brace. from_chars must consume exactly the text between '{' and ',', so "{ 0.5, a}" fails.
// Spaces after the comma are skipped, but trailing ones stay in the name. Anything other than
// whitespace between items fails. An empty or all-blank text gives an empty vector, not nullopt.
std::optional<std::vector<ChordItem>> parseSequence(const std::string& text) {
    std::vector<ChordItem> items;
    size_t i = 0;
    auto skipSpaces = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\n' || text[i] == '\r' || text[i] == '\t')) ++i;
    };
    skipSpaces();
    while (i < text.size()) {
        if (text[i] != '{') return std::nullopt;
        size_t close = text.find('}', i);
        size_t comma = text.find(',', i);
        if (close == std::string::npos || comma == std::string::npos || comma > close) return std::nullopt;
        ChordItem item;
        const char* first = text.data() + i + 1;
        const char* last = text.data() + comma;
        auto [ptr, ec] = std::from_chars(first, last, item.time);
        if (ec != std::errc() || ptr != last) return std::nullopt;
        size_t nameStart = comma + 1;
        while (nameStart < close && text[nameStart] == ' ') ++nameStart;
        item.name = text.substr(nameStart, close - nameStart);
        items.push_back(std::move(item));
        i = close + 1;
        skipSpaces();
    }
    return items;
}

// A first letter from a to g means minor and is uppercased for the root. After that, only a '#'
// and a following '7' are read, so "a7" gives "A:min7" and "C#" gives "C#:maj".
std::string labLabel(const std::string& name) {
    if (name.empty()) return "N";
    bool minor = name[0] >= 'a' && name[0] <= 'g';
    std::string root(1, static_cast<char>(minor ? name[0] - 'a' + 'A' : name[0]));
    size_t k = 1;
    if (k < name.size() && name[k] == '#') root += name[k++];
    bool seventh = k < name.size() && name[k] == '7';
    if (seventh) return root + (minor ? ":min7" : ":7");
    return root + (minor ? ":min" : ":maj");
}

std::string toLab(const std::vector<ChordItem>& items, double duration) {
    std::string out;
    char line[128];
    auto emit = [&](double start, double end, const std::string& label) {
        if (end <= start) return;
        std::snprintf(line, sizeof line, "%.3f %.3f ", start, end);
        out += line;
        out += label;
        out += '\n';
    };
    if (items.empty()) {
        emit(0.0, duration, "N");
        return out;
    }
    emit(0.0, items.front().time, "N");
    for (size_t k = 0; k < items.size(); ++k) {
        double end = k + 1 < items.size() ? items[k + 1].time : duration;
        emit(items[k].time, end, labLabel(items[k].name));
    }
    return out;
}

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

}  // namespace tool
