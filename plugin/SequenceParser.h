// Parser of the chord sequence text ("{time, chord}" items) into the plug-in's table.
#pragma once

#include <cstddef>

#include "plugin/PluginState.h"

namespace vantor {

// Parses at most `bytes` bytes of `text` (stopping early at a zero byte) into the table.
// Sets the resync flag; a null text also sets the silence flag and leaves the table empty.
// Keeps at most kMaxSequenceItems items; over-long time or chord texts are cut, never overrun.
// Tabs and line ends separate like spaces; text that ends before its comma forms no item.
void setSequence(PluginState& state, const char* text, size_t bytes);

}  // namespace vantor
