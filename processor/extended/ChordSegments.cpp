/*
 * Post-processes a decoded state path. A change between two chords that falls on a silent beat is
 * pushed forward, so the earlier chord holds through the silence. The path is then cut into runs
 * of equal states, and each run is scored by the mean posterior of the states sharing its root and
 * triad.
 */
#include "extended/ChordSegments.h"

namespace kalderin::extended {

namespace {
// The second stage may change a seventh, so confidence is that of root and triad together.
bool sameFamily(const ChordState& a, const ChordState& b) {
    return a.root == b.root && triadOf(a.quality) == triadOf(b.quality);
}
}  // namespace

std::vector<int> changesWhereSoundStarts(std::vector<int> path, const std::vector<bool>& silent,
                                         const std::vector<ChordState>& states) {
    auto isChord = [&](int state) { return states[state].quality != ChordQuality::None; };
    // Walking forward lets a copied chord carry on: with beats 4 and 5 silent, a path A,B,B on
    // beats 3 to 5 becomes A,A,A, so B starts on the next sounding beat; changes to or from no
    // chord stay.
    for (size_t t = 1; t < path.size() && t < silent.size(); ++t)
        if (silent[t] && path[t] != path[t - 1] && isChord(path[t]) && isChord(path[t - 1])) path[t] = path[t - 1];
    return path;
}

std::vector<ChordSegment> segmentsOfPath(const std::vector<int>& path, const std::vector<ChordState>& states,
                                         const ScoreMatrix& posteriors) {
    std::vector<ChordSegment> out;
    for (size_t t = 0; t < path.size();) {
        size_t end = t + 1;
        while (end < path.size() && path[end] == path[t]) ++end;
        ChordSegment seg;
        seg.firstTick = static_cast<int>(t);
        seg.endTick = static_cast<int>(end);
        seg.chord = states[path[t]];
        seg.bass = seg.chord.root;
        double sum = 0.0;
        // Confidence is the summed family posterior per beat, averaged over the run; a C run also
        // counts C7 and Cmaj7.
        for (size_t u = t; u < end; ++u)
            for (size_t s = 0; s < states.size(); ++s)
                if (sameFamily(states[s], seg.chord)) sum += posteriors[u][s];
        seg.confidence = sum / static_cast<double>(end - t);
        out.push_back(seg);
        t = end;
    }
    return out;
}

}  // namespace kalderin::extended
