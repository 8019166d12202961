#include "extended/BeatSubdivision.h"

namespace kalderin::extended {

double tripleSubdivisionRatio(const std::function<double(double)>& onsetAt, int ticks) {
    double thirds = 0.0, halves = 0.0;
    for (int t = 1; t + 1 < ticks; ++t) {
        thirds += 0.5 * (onsetAt(t + 1.0 / 3.0) + onsetAt(t + 2.0 / 3.0));
        halves += onsetAt(t + 0.5);
    }
    if (!(thirds > 0.0)) return 0.0;
    // Guard the division: no onsets at the half beat at all reads as plainly triple.
    return halves > 0.0 ? thirds / halves : 1e9;
}

}  // namespace kalderin::extended
