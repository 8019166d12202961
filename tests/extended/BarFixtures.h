// Bar starts and chord changes on a regular grid, for the bar-refinement tests.
#pragma once

#include <cstdint>
#include <vector>

namespace barfixtures {

// `count` bar starts `length` beats apart from `first`.
inline std::vector<int32_t> starts(int first, int length, int count) {
    std::vector<int32_t> s;
    for (int i = 0; i < count; ++i) s.push_back(first + i * length);
    return s;
}

// A chord change every `every` beats from `first`, over `ticks` beats.
inline std::vector<bool> changesEvery(int ticks, int first, int every) {
    std::vector<bool> c(ticks, false);
    for (int t = first; t < ticks; t += every) c[t] = true;
    return c;
}

}  // namespace barfixtures
