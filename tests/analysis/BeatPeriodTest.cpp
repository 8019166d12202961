/*
 * Checks beat-period estimation on onset curves. It covers the lag range for a 44-sample hop, the
 * rule that chooses among candidate peaks, the padding of short curves, and agreement of
 * findPeriodCandidates with a directly computed harmonic sum. It also checks the period picked for
 * synthetic pulse trains and for a click track. chosenPeriod turns the chosen candidate's bin
 * position into a period in hops.
 */
#include "analysis/BeatPeriod.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "analysis/OnsetCurve.h"
#include "tests/analysis/BeatTestSignals.h"

using namespace kalderin;

namespace {

// The range is 100 to 501 hops of 44 samples: 4400 samples is about 0.2 s and 22044 samples about
// 1 s at 22050 Hz.
const BeatLagRange kLags = beatLagRange(44.0);

// Period in hops of the chosen candidate, or 0 without one.
double chosenPeriod(const std::vector<float>& onset) {
    PeriodSpectrum spectrum = findPeriodCandidates(onset, kLags);
    std::vector<double> values;
    for (const auto& c : spectrum.candidates) values.push_back(c.value);
    int chosen = chooseBeatCandidate(values);
    // A bin position p over a padded length N is a period of N / p hops, for example 8192 / 32.768
    // = 250.
    return chosen < 0 ? 0.0 : spectrum.paddedLength / spectrum.candidates[static_cast<size_t>(chosen)].position;
}

// Gaussian bumps of the given width (in hops) every `period` hops.
std::vector<float> bumpTrain(size_t length, double period, double width) {
    std::vector<float> onset(length, 0.0f);
    // Centres start at hop 20 and continue up to four widths past the end, so the tails of bumps
    // just beyond the curve still reach it.
    for (double centre = 20; centre < static_cast<double>(length) + 4 * width; centre += period)
        for (size_t t = 0; t < length; ++t) {
            double d = (static_cast<double>(t) - centre) / width;
            onset[t] += static_cast<float>(std::exp(-0.5 * d * d));
        }
    return onset;
}

TEST(BeatPeriodTest, LagRangeIsTwoHundredMillisecondsToOneSecond) {
    BeatLagRange lags = beatLagRange(44.0);
    EXPECT_EQ(lags.minLag, 100);
    EXPECT_EQ(lags.maxLag, 501);
}

struct ChoiceCase {
    const char* name;
    std::vector<double> values;
    int expected;
};

class CandidateChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(CandidateChoice, PrefersTheFastestWithinEightyPercent) {
    EXPECT_EQ(chooseBeatCandidate(GetParam().values), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    BeatPeriod, CandidateChoice,
    ::testing::Values(ChoiceCase{"None", {}, -1}, ChoiceCase{"One", {3.0}, 0},
                      ChoiceCase{"DoubleTempoAtEightyPercent", {10.0, 8.0}, 1},
                      ChoiceCase{"DoubleTempoJustBelow", {10.0, 7.999}, 0},
                      ChoiceCase{"FastestOfSeveralClose", {9.0, 10.0, 8.5, 2.0}, 2},
                      ChoiceCase{"SlowerStrongerIsKept", {10.0, 3.0, 7.0}, 0},
                      ChoiceCase{"EqualPeaksTakeTheLast", {5.0, 5.0}, 1},
                      ChoiceCase{"AllZeroTakesTheFirst", {0.0, 0.0, 0.0}, 0}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

struct PaddingCase {
    size_t length;
    int padded;
    bool candidates;
};

class ShortCurves : public ::testing::TestWithParam<PaddingCase> {};

// A slow cosine (period 256 hops) puts its energy in bin 1 once the curve is padded to 256.
TEST_P(ShortCurves, NeedMoreThan128ValuesForACandidate) {
    std::vector<float> onset(GetParam().length);
    for (size_t t = 0; t < onset.size(); ++t) onset[t] = static_cast<float>(std::cos(6.283185307179586 * t / 256));
    PeriodSpectrum spectrum = findPeriodCandidates(onset, kLags);
    // Lengths pad to a power of two no smaller than 4: 5 becomes 8 and 129 becomes 256.
    EXPECT_EQ(spectrum.paddedLength, GetParam().padded);
    // By the bin bounds that plainCandidates uses, padding to 128 spans bins 128 / 501 = 0 to 128
    // / 100 = 1, which leaves no interior bin to peak; padding to 256 spans bins 0 to 2.
    EXPECT_EQ(!spectrum.candidates.empty(), GetParam().candidates);
}

INSTANTIATE_TEST_SUITE_P(BeatPeriod, ShortCurves,
                         ::testing::Values(PaddingCase{0, 4, false}, PaddingCase{4, 4, false},
                                           PaddingCase{5, 8, false}, PaddingCase{128, 128, false},
                                           PaddingCase{129, 256, true}));

TEST(BeatPeriodTest, CandidatesAreRefinedPeaksAboveTheMinimum) {
    std::vector<float> onset = bumpTrain(8000, 300.0, 20.0);
    PeriodSpectrum spectrum = findPeriodCandidates(onset, kLags);
    // The bins are bounded by 8192 / 501 = 16 and 8192 / 100 = 81, and a 300-hop period falls near
    // bin 8192 / 300 ≈ 27.3.
    ASSERT_EQ(spectrum.paddedLength, 8192);
    ASSERT_FALSE(spectrum.candidates.empty());
    for (size_t i = 0; i < spectrum.candidates.size(); ++i) {
        const PeriodCandidate& c = spectrum.candidates[i];
        // Interior bins of 16..81, refined by at most half a bin.
        EXPECT_GT(c.position, 16.5);
        EXPECT_LT(c.position, 80.5);
        EXPECT_GE(c.value, 0.0);
        if (i > 0) {
            EXPECT_GT(c.position, spectrum.candidates[i - 1].position);
        }
    }
    EXPECT_NEAR(chosenPeriod(onset), 300.0, 3.0);
}

TEST(BeatPeriodTest, CandidateSecondsArePaddedLengthOverPositionInHops) {
    // 8192 / 32.768 = 250 hops of 44 samples = 11000 samples; 2048 / 20.48 = 100 hops.
    PeriodSpectrum spectrum;
    spectrum.paddedLength = 8192;
    EXPECT_DOUBLE_EQ(candidateSeconds(spectrum, PeriodCandidate{32.768, 1.0}, 44.0), 11000.0 / 22050.0);
    spectrum.paddedLength = 2048;
    EXPECT_DOUBLE_EQ(candidateSeconds(spectrum, PeriodCandidate{20.48, 1.0}, 44.0), 4400.0 / 22050.0);
    EXPECT_DOUBLE_EQ(candidateSeconds(spectrum, PeriodCandidate{20.48, 1.0}, 88.0), 8800.0 / 22050.0);
}

// The periodicity spectrum written out directly: a plain DFT of the zero-padded curve,
// v_k = sqrt(1 + sum of |X[jk]|^2 over j = 1..H), the interior peaks of v refined by a
// parabola, and their heights above the smallest v.
std::vector<PeriodCandidate> plainCandidates(const std::vector<float>& onset, int padded, int minLag, int maxLag) {
    const double pi = 3.14159265358979323846;
    // The bin bounds come from the lags reversed: the longest lag gives the lowest bin.
    const int kLow = padded / maxLag, kHigh = padded / minLag;
    // Harmonics stop below the Nyquist bin: for 2048, (1024 − 1) / 21 = 48, so j × k reaches at
    // most 48 × 20 = 960.
    const int harmonics = ((padded + 1) / 2 - 1) / (kHigh + 1);
    auto power = [&](int m) {
        double re = 0.0, im = 0.0;
        for (size_t t = 0; t < onset.size(); ++t) {
            // Reducing t × m modulo the padded length keeps the angle within one turn, which
            // preserves precision for large products.
            const double angle = -2.0 * pi * static_cast<double>((static_cast<long>(t) * m) % padded) / padded;
            re += onset[t] * std::cos(angle);
            im += onset[t] * std::sin(angle);
        }
        return re * re + im * im;
    };
    std::vector<double> v;
    for (int k = kLow; k <= kHigh; ++k) {
        // Starting at 1 keeps every v at 1 or above, even for a silent curve.
        double sum = 1.0;
        for (int j = 1; j <= harmonics; ++j) sum += power(j * k);
        v.push_back(std::sqrt(sum));
    }
    double vmin = v[0];
    for (double x : v) vmin = std::min(vmin, x);
    std::vector<PeriodCandidate> out;
    for (size_t t = 1; t + 1 < v.size(); ++t) {
        const double a = v[t - 1], b = v[t], c = v[t + 1];
        if (!((a < b && b >= c) || (a <= b && b > c))) continue;
        // d is the offset of the vertex of the parabola through the three bins; the value below is
        // that parabola evaluated at d, measured from the smallest v.
        const double d = 0.5 * (a - c) / (a - 2 * b + c);
        out.push_back({kLow + static_cast<double>(t) + d,
                       a * d * (d - 1) / 2 - b * (d + 1) * (d - 1) + c * d * (d + 1) / 2 - vmin});
    }
    return out;
}

TEST(BeatPeriodTest, CandidatesMatchThePlainHarmonicSum) {
    // 2000 values pad to 2048: bins 4..20, 48 harmonics each.
    for (double period : {300.0, 170.0, 450.0}) {
        SCOPED_TRACE(period);
        std::vector<float> onset = bumpTrain(2000, period, 6.0);
        // Lowering every seventh value adds content outside the train's harmonics, so the
        // agreement is not limited to a pure train.
        for (size_t t = 0; t < onset.size(); t += 7) onset[t] -= 0.3f;  // not a pure train
        PeriodSpectrum spectrum = findPeriodCandidates(onset, kLags);
        ASSERT_EQ(spectrum.paddedLength, 2048);
        std::vector<PeriodCandidate> want = plainCandidates(onset, 2048, 100, 501);
        ASSERT_FALSE(want.empty());
        ASSERT_EQ(spectrum.candidates.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            // A relative tolerance of 1e-9: the library and the direct sum must agree up to
            // rounding.
            EXPECT_NEAR(spectrum.candidates[i].position, want[i].position, 1e-9 * want[i].position);
            EXPECT_NEAR(spectrum.candidates[i].value, want[i].value, 1e-9 * std::max(1.0, want[i].value));
        }
    }
}

struct TrainCase {
    const char* name;
    double width;
    double period;  // hops
};

class PulseTrains : public ::testing::TestWithParam<TrainCase> {};

// Narrow pulses 256 hops apart have as much harmonic energy at 128 hops, and the faster
// tempo wins; broad pulses lose their upper harmonics and keep the slower one.
TEST_P(PulseTrains, ChoosesTheExpectedPeriod) {
    EXPECT_NEAR(chosenPeriod(bumpTrain(8192, 256.0, GetParam().width)), GetParam().period, 2.0);
}

INSTANTIATE_TEST_SUITE_P(BeatPeriod, PulseTrains,
                         ::testing::Values(TrainCase{"Narrow", 0.3, 128.0}, TrainCase{"Broad", 30.0, 256.0}),
                         [](const ::testing::TestParamInfo<TrainCase>& info) { return std::string(info.param.name); });

TEST(BeatPeriodTest, ClickTrackAt120BpmHasAPeriodNear250Hops) {
    auto source = beattest::memoryStream(beattest::clickTrack(12.0, 11025.0, 5000.0));
    std::vector<float> onset = computeOnsetCurve(*source, 0, source->length());
    // 120 beats per minute is 11025 samples per beat at 22050 Hz, and 11025 / 44 ≈ 250.57 hops.
    EXPECT_NEAR(chosenPeriod(onset), 250.57, 2.0);
}

}  // namespace
