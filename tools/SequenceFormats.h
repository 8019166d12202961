// Turning the engine's chord sequence text into the tool's output formats.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tool {

struct ChordItem {
    double time = 0.0;  // seconds
    std::string name;   // engine name ("C", "a", "c#"); empty for no chord
};

// Parses "{t, name}{t, name}..." (spaces between items allowed). Nullopt when malformed.
std::optional<std::vector<ChordItem>> parseSequence(const std::string& text);

// "C" -> "C:maj", "a" -> "A:min", "c#" -> "C#:min", "" -> "N"; seventh chords "C7" -> "C:7", "a7" -> "A:min7".
std::string labLabel(const std::string& name);

// One "start end label" line per segment; gaps before the first item are "N";
// the last segment ends at `duration` (seconds).
std::string toLab(const std::vector<ChordItem>& items, double duration);

// JSON string literal with the needed escapes.
std::string jsonString(const std::string& s);

}  // namespace tool
