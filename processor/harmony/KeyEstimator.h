// Key estimation over a pitch-class profile: one key distribution for the whole
// piece, and per frame the least ambiguous key of the windows around it.
#pragma once

#include <array>
#include <vector>

#include "harmony/ChordTemplates.h"

namespace kalderin {

class PitchClassProfile;

using KeyDistribution = std::array<double, 24>;

struct LocalKey {
    int key = 0;             // most probable key code
    int start = 0;           // first frame of the chosen window
    int length = 1;          // frames in the window
    KeyDistribution probabilities{};
    double ambiguity = 1.0;  // second-highest / highest probability
};

// Key code of a distribution: its first largest entry.
int keyOf(const KeyDistribution& p);
// Second-highest probability over the highest, or 1 when the highest is not positive.
double ambiguityOf(const KeyDistribution& p);

class KeyEstimator {
public:
    KeyEstimator();

    // Fills the global distribution and one local key per frame of `profile`.
    void estimate(const PitchClassProfile& profile);

    // Key distribution of frames [start, start + length): the level-weighted RMS
    // profile, scaled to unit length, matched against the key templates and
    // normalised. `hasProfile` tells whether the RMS profile had non-zero length.
    KeyDistribution windowDistribution(const PitchClassProfile& profile, int start, int length,
                                       bool* hasProfile = nullptr) const;

    const KeyTemplateTable& templates() const { return templates_; }
    const KeyDistribution& global() const { return global_; }
    const std::vector<LocalKey>& local() const { return local_; }

private:
    KeyTemplateTable templates_;
    KeyDistribution global_{};
    std::vector<LocalKey> local_;
};

}  // namespace kalderin
