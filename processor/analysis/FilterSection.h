// One step of a section of the sliding DFT filter, y <- p*y + c*x + d*x_old with complex
// p, c, d: the single filter, the filter bank and the band smoothers all step through
// this one kernel, so their results stay bit-equal. V is float or a float lane vector.
#pragma once

namespace kalderin {

template <class V>
inline __attribute__((always_inline)) void stepFilterSection(const V& pr, const V& pi, const V& cr, const V& ci,
                                                             const V& dr, const V& di, const V& x, const V& old,
                                                             V& yr, V& yi) {
    const V nr = pr * yr - pi * yi + cr * x + dr * old;
    const V ni = pr * yi + pi * yr + ci * x + di * old;
    yr = nr;
    yi = ni;
}

}  // namespace kalderin
