/*
 * Formats an extended result as JSON or as lab lines of start, end and label. fixedNumber gives
 * every time and confidence a set number of decimals, and jsonQuoted escapes each string.
 * resultJson assembles the object with one chord per line, writing null for the root, quality and
 * bass of a no-chord entry.
 */
#include "extended/ExtendedText.h"

#include <charconv>
#include <cmath>

#include "extended/HarteLabel.h"

namespace kalderin::extended {

std::string fixedNumber(double value, int decimals) {
    // Non-finite values print as zero, so NaN or infinity never reaches the JSON.
    if (!std::isfinite(value)) value = 0.0;
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (error != std::errc{}) return "0";
    std::string text(buffer, end);
    // Text made only of '-', '0' and '.' is a zero, possibly signed: -0.0001 at 3 decimals gives
    // "-0.000", rewritten as "0.000".
    if (text.find_first_not_of("-0.") == std::string::npos) text = decimals > 0 ? "0." + std::string(decimals, '0') : "0";
    return text;
}

std::string jsonQuoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            static const char* const kHex = "0123456789abcdef";
            escape[0] = '\\', escape[1] = 'u', escape[2] = '0', escape[3] = '0';
            escape[4] = kHex[c >> 4], escape[5] = kHex[c & 15], escape[6] = 0;
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

namespace {

std::string timeList(const std::vector<double>& times) {
    std::string out = "[";
    // Three decimals: a time of 1.23456 s prints as 1.235, and an empty list gives "[]".
    for (size_t i = 0; i < times.size(); ++i) out += (i ? ", " : "") + fixedNumber(times[i], 3);
    return out + "]";
}

}  // namespace

std::string resultJson(const ExtendedResult& r) {
    std::string out = "{\"key\": " + jsonQuoted(r.key) + ", \"meter\": " + std::to_string(r.meter) +
                      ", \"meter_spec\": " + std::to_string(r.meterDetected) + ", \"beats\": " + timeList(r.beats) +
                      ", \"downbeats\": " + timeList(r.downbeats) + ", \"chords\": [";
    for (size_t i = 0; i < r.chords.size(); ++i) {
        const ExtendedChord& c = r.chords[i];
        const bool none = c.chord.quality == ChordQuality::None;
        out += i ? ",\n  " : "\n  ";
        out += "{\"start\": " + fixedNumber(c.start, 3) + ", \"end\": " + fixedNumber(c.end, 3) +
               ", \"label\": " + jsonQuoted(c.label);
        out += ", \"root\": " + (none ? std::string("null") : jsonQuoted(pitchClassName(c.chord.root)));
        out += ", \"quality\": " + (none ? std::string("null") : jsonQuoted(qualityName(c.chord.quality)));
        // The bass is also null whenever it is negative, even on a chord.
        out += ", \"bass\": " + (none || c.bass < 0 ? std::string("null") : jsonQuoted(pitchClassName(c.bass)));
        out += ", \"confidence\": " + fixedNumber(c.confidence, 3) + ", \"bar\": " + std::to_string(c.bar) +
               ", \"beat\": " + std::to_string(c.beat) + "}";
    }
    return out + "]}";
}

std::string resultLab(const ExtendedResult& r) {
    std::string out;
    // One space-separated line per chord, newline-terminated; no chords give an empty string.
    for (const ExtendedChord& c : r.chords)
        out += fixedNumber(c.start, 3) + " " + fixedNumber(c.end, 3) + " " + c.label + "\n";
    return out;
}

}  // namespace kalderin::extended
