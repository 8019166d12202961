/*
 * Folds each note-spectrum frame onto twelve pitch classes. Bin k adds e^(slope*k) times its value
 * into class k mod 12. Each class then becomes the square root of its sum divided by the frame
 * level, the square root of all twelve sums, so every sounding profile has unit Euclidean length.
 * Silent frames then take a neighbour's profile, levels are scaled by largestLevel, and trailing
 * silent frames are trimmed.
 */
#include "harmony/PitchClassProfile.h"

#include <cmath>

#include "harmony/NoteSpectrum.h"

namespace kalderin {

double PitchClassProfile::largestLevel() const {
    double largest = 0.0;
    for (const Frame& f : frames)
        if (f.level > largest) largest = f.level;
    return largest;
}

TPtr<PitchClassProfile> foldToProfile(const NoteSpectrum& spectrum, double slope) {
    TPtr<PitchClassProfile> result = makeT<PitchClassProfile>();
    std::vector<PitchClassProfile::Frame>& frames = result->frames;
    frames.resize(spectrum.frames.size());

    std::array<double, NoteSpectrum::kBins> weight{};
    // A negative slope makes higher bins weigh less, and slope 0 weighs every bin 1.
    for (int k = 0; k < NoteSpectrum::kBins; ++k) weight[k] = std::exp(slope * k);

    int firstSounding = -1;
    for (size_t i = 0; i < frames.size(); ++i) {
        PitchClassProfile::Frame& f = frames[i];
        for (int k = 0; k < NoteSpectrum::kBins; ++k) f.profile[k % 12] += weight[k] * spectrum.frames[i][k];
        double sum = 0.0;
        for (double v : f.profile) sum += v;
        f.level = std::sqrt(sum);
        if (f.level != 0.0) {
            // Example: class sums 9 and 16 with the rest 0 give level 5 and values 0.6 and 0.8.
            for (double& v : f.profile) v = std::sqrt(v) / f.level;
            if (firstSounding < 0) firstSounding = static_cast<int>(i);
        }
    }

    if (firstSounding >= 0) {
        // Silent frames take a neighbour's harmony so that every frame can be scored.
        for (int i = 0; i < firstSounding; ++i) frames[i].profile = frames[firstSounding].profile;
        // Copying from i - 1 after it was filled carries the last sounding profile across a whole
        // silent run.
        for (size_t i = static_cast<size_t>(firstSounding) + 1; i < frames.size(); ++i)
            if (frames[i].level == 0.0) frames[i].profile = frames[i - 1].profile;
    }

    double largest = result->largestLevel();
    if (largest > 0.0)
        for (PitchClassProfile::Frame& f : frames) f.level /= largest;

    if (firstSounding >= 0)
        while (!frames.empty() && frames.back().level <= 0.0) frames.pop_back();
    return result;
}

}  // namespace kalderin
