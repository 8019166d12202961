/*
 * Estimates the key by correlating the loudness-weighted chroma sum with each rotation of a major
 * and a minor profile. The 24 correlations, scaled by sharpness, become probabilities through a
 * softmax. isDiatonic checks a chord against fixed tables of the chords each scale holds, using
 * the same key codes.
 */
#include "extended/KeyPosterior.h"

#include <algorithm>
#include <cmath>

namespace kalderin::extended {

namespace {

// Listener ratings of each scale degree in a major and a minor context (tonic first).
constexpr std::array<double, 12> kMajorProfile{6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
constexpr std::array<double, 12> kMinorProfile{6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17};

// Pearson correlation: profile degree i meets pitch class (i + shift) % 12, so `shift` is the
// tonic. Zero variance on either side gives 0, so flat or silent chroma scores every key 0.
double correlation(const std::array<double, 12>& a, const std::array<double, 12>& profile, int shift) {
    double ma = 0.0, mb = 0.0;
    for (int i = 0; i < 12; ++i) {
        ma += a[i];
        mb += profile[i];
    }
    ma /= 12.0;
    mb /= 12.0;
    double sab = 0.0, saa = 0.0, sbb = 0.0;
    for (int i = 0; i < 12; ++i) {
        double x = a[(i + shift) % 12] - ma, y = profile[i] - mb;
        sab += x * y;
        saa += x * x;
        sbb += y * y;
    }
    return saa > 0.0 && sbb > 0.0 ? sab / std::sqrt(saa * sbb) : 0.0;
}

// Chords of a major key by (interval above the tonic, quality).
struct Degree {
    int interval;
    ChordQuality quality;
};
constexpr Degree kMajorKeyChords[] = {
    {0, ChordQuality::Major},  {2, ChordQuality::Minor},  {4, ChordQuality::Minor},     {5, ChordQuality::Major},
    {7, ChordQuality::Major},  {9, ChordQuality::Minor},  {0, ChordQuality::Major7},    {2, ChordQuality::Minor7},
    {4, ChordQuality::Minor7}, {5, ChordQuality::Major7}, {7, ChordQuality::Dominant7}, {9, ChordQuality::Minor7},
};
// The minor table holds both v (natural minor) and V and V7 (harmonic minor) on interval 7, so
// either fifth chord counts as diatonic.
constexpr Degree kMinorKeyChords[] = {
    {0, ChordQuality::Minor},  {3, ChordQuality::Major},  {5, ChordQuality::Minor},     {7, ChordQuality::Minor},
    {7, ChordQuality::Major},  {8, ChordQuality::Major},  {10, ChordQuality::Major},    {0, ChordQuality::Minor7},
    {3, ChordQuality::Major7}, {5, ChordQuality::Minor7}, {7, ChordQuality::Dominant7}, {8, ChordQuality::Major7},
    {10, ChordQuality::Dominant7}, {7, ChordQuality::Minor7},
};

}  // namespace

KeyPosterior estimateKey(const std::vector<BeatFeatures>& beats, double sharpness) {
    std::array<double, 12> sum{};
    for (const BeatFeatures& b : beats)
        for (int pc = 0; pc < 12; ++pc) sum[pc] += b.level * b.chroma[pc];
    std::array<double, 24> score{};
    for (int k = 0; k < 12; ++k) {
        score[k] = sharpness * correlation(sum, kMajorProfile, k);
        score[12 + k] = sharpness * correlation(sum, kMinorProfile, k);
    }
    KeyPosterior out;
    // Only a strictly greater score replaces the best, so ties keep the lower key code.
    for (int k = 1; k < 24; ++k)
        if (score[k] > score[out.best]) out.best = k;
    double total = 0.0;
    // Subtracting the best score keeps every exponent at or below 0, so a large sharpness cannot
    // overflow exp. The best key contributes exp(0) = 1, so total is at least 1 and the division
    // never divides by zero.
    for (int k = 0; k < 24; ++k) total += out.probability[k] = std::exp(score[k] - score[out.best]);
    for (double& p : out.probability) p /= total;
    return out;
}

bool isDiatonic(const ChordState& chord, int key) {
    if (chord.quality == ChordQuality::None) return false;
    int tonic = key % 12;
    // Adding 12 keeps the interval non-negative for roots 0..11. Example: root 2 in key 7 gives (2
    // - 7 + 12) % 12 = 7.
    int interval = (chord.root - tonic + 12) % 12;
    auto matches = [&](const Degree& d) { return d.interval == interval && d.quality == chord.quality; };
    if (key < 12) return std::any_of(std::begin(kMajorKeyChords), std::end(kMajorKeyChords), matches);
    return std::any_of(std::begin(kMinorKeyChords), std::end(kMinorKeyChords), matches);
}

}  // namespace kalderin::extended
