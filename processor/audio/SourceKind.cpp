// Extension table, compared case-insensitively in a fixed order.
#include "audio/SourceKind.h"

#include <cctype>

namespace kalderin {

namespace {
// The ext characters are uppercased and compared with the uppercase name, and the lengths must
// match exactly. "wAv" matches "WAV", but "WAVE" fails because i stops at 3 while ext has 4
// characters.
bool sameLetters(const std::string& ext, const char* name) {
    size_t i = 0;
    for (; name[i] != '\0'; ++i)
        if (i >= ext.size() || std::toupper(static_cast<unsigned char>(ext[i])) != name[i]) return false;
    return i == ext.size();
}
}  // namespace

SourceKind kindForExtension(const std::string& path) {
    // The last dot decides, so "live.set.mp3" gives "mp3". A trailing dot gives an empty
    // extension, which no table name matches.
    size_t dot = path.rfind('.');
    if (dot == std::string::npos) return SourceKind::None;
    std::string ext = path.substr(dot + 1);
    struct Entry {
        const char* name;
        SourceKind kind;
    };
    static const Entry table[] = {
        {"WAV", SourceKind::Wav},     {"MP1", SourceKind::Mpeg},    {"MP2", SourceKind::Mpeg},
        {"MP3", SourceKind::Mpeg},    {"MPP", SourceKind::Mpeg},    {"MPA", SourceKind::Mpeg},
        {"CDA", SourceKind::CdTrack}, {"AIF", SourceKind::AfFile},  {"AIFF", SourceKind::AfFile},
        {"AIFC", SourceKind::AfFile}, {"AU", SourceKind::AfFile},   {"SND", SourceKind::AfFile},
        {"SF", SourceKind::AfFile},
    };
    // Entries are tried in table order, and the first match returns.
    for (const Entry& e : table)
        if (sameLetters(ext, e.name)) return e.kind;
    return SourceKind::None;
}

}  // namespace kalderin
