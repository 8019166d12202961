// The extended result as text: JSON (one object per file) and lab lines ("start end label").
// Numbers are written the same way whatever the process locale.
#pragma once

#include <string>

#include "extended/ExtendedResult.h"

namespace kalderin::extended {

// `value` with `decimals` digits after a '.', e.g. 1.5 -> "1.500".
std::string fixedNumber(double value, int decimals);

// JSON string literal with the needed escapes.
std::string jsonQuoted(const std::string& text);

// {"key", "meter", "meter_spec", "beats", "downbeats", "chords": [{"start", "end", "label",
// "root", "quality", "bass", "confidence", "bar", "beat"}]}; root, quality and bass are null for "N".
std::string resultJson(const ExtendedResult& result);

// One "start end label" line per chord, times in seconds with three decimals.
std::string resultLab(const ExtendedResult& result);

}  // namespace kalderin::extended
