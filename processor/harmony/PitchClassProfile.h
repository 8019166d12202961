// Pitch-class profiles on the musical grid: twelve unit-length values and a level
// per frame, folded from the 100-bin note spectra.
#pragma once

#include <array>
#include <vector>

#include "api/TPtr.h"

namespace kalderin {

class NoteSpectrum;

class PitchClassProfile {
public:
    struct Frame {
        std::array<double, 12> profile{};  // bin b is pitch index b mod 12 (bin 0 is A#)
        double level = 0.0;                // 0..1; 0 marks a silent frame
    };
    virtual ~PitchClassProfile() = default;

    int frameCount() const { return static_cast<int>(frames.size()); }
    double largestLevel() const;

    std::vector<Frame> frames;
};

// Folds every spectrum frame onto twelve pitch classes, weighting bin k by e^(slope*k).
// Silent frames borrow the profile of a neighbour, levels are scaled so the
// loudest is 1, and trailing silent frames are dropped (unless all are silent).
TPtr<PitchClassProfile> foldToProfile(const NoteSpectrum& spectrum, double slope);

}  // namespace kalderin
