// Parser of the chord sequence text.
#include "plugin/SequenceParser.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace vantor {

namespace {

constexpr size_t kTimeTextSize = 12;

// Hosts may end or break the text with line ends or tabs; they separate like spaces.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

float toFloatTime(double seconds) {
    // Keeps the conversion defined for values beyond float range.
    if (seconds > FLT_MAX) return INFINITY;
    if (seconds < -FLT_MAX) return -INFINITY;
    return static_cast<float>(seconds);
}

}  // namespace

void setSequence(PluginState& state, const char* text, size_t bytes) {
    state.resync.store(true, std::memory_order_relaxed);
    state.itemCount.store(0, std::memory_order_relaxed);
    if (!text) {
        state.silent.store(true, std::memory_order_relaxed);
        return;
    }
    // The text need not be zero-terminated: never look past the bytes given.
    const char* const end = text + strnlen(text, bytes);
    const char* p = text;
    int32_t count = 0;
    while (p < end && count < kMaxSequenceItems) {
        while (p < end && isBlank(*p)) ++p;
        while (p < end && *p == '{') ++p;
        if (p == end) break;  // trailing blanks or braces hold no item

        char timeText[kTimeTextSize] = {};
        size_t n = 0;
        while (p < end && *p != ',' && *p != '}') {
            if (n + 1 < kTimeTextSize) timeText[n++] = *p;
            ++p;
        }
        // Text that ends before its comma is a fragment, not an item: as an item it would
        // read as time 0 with no chord and, being last, silence the whole piece.
        if (p == end) break;
        SequenceItem& item = state.items[static_cast<size_t>(count)];
        item.time = toFloatTime(std::strtod(timeText, nullptr));

        while (p < end && (isBlank(*p) || *p == ',')) ++p;

        // "?" stands when the item names no chord.
        std::memset(item.chord, 0, sizeof item.chord);
        item.chord[0] = '?';
        n = 0;
        while (p < end && *p != '}') {
            if (n + 1 < sizeof item.chord) item.chord[n++] = *p;
            ++p;
        }

        while (p < end && *p == '}') ++p;
        ++count;
        state.itemCount.store(count, std::memory_order_relaxed);
    }
}

}  // namespace vantor
