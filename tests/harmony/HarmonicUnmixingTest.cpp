// Harmonic unmixing: the partial-pattern overlaps at the edges of the pitch
// range, the starting estimate, and recovery of notes from their partials.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "harmony/HarmonicUnmixing.h"

using namespace kalderin;

namespace {

constexpr double R12 = 0.5625, R19 = 0.25, R24 = 0.0625;

struct OverlapCase {
    int p;
    int k;
    double overlap;
};

class PartialOverlapTest : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(PartialOverlapTest, MatchesTheModelsPartialPairs) {
    const OverlapCase& c = GetParam();
    EXPECT_DOUBLE_EQ(partialOverlap(c.p, c.k), c.overlap) << "p=" << c.p << " k=" << c.k;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PartialOverlapTest,
    ::testing::Values(
        // interior
        OverlapCase{50, 62, R12 * (1 + R24)}, OverlapCase{50, 38, R12 * (1 + R24)}, OverlapCase{50, 57, R12 * R19},
        OverlapCase{50, 43, R12 * R19}, OverlapCase{50, 55, R19 * R24}, OverlapCase{50, 45, R19 * R24},
        OverlapCase{50, 69, R19}, OverlapCase{50, 31, R19}, OverlapCase{50, 74, R24}, OverlapCase{50, 26, R24},
        OverlapCase{50, 51, 0.0}, OverlapCase{50, 60, 0.0},
        // 76..80: the +24 partial is gone
        OverlapCase{78, 66, R12 * (1 + R24)}, OverlapCase{78, 90, R12}, OverlapCase{78, 83, 0.0},
        OverlapCase{78, 73, R19 * R24}, OverlapCase{78, 97, R19},
        // 81..87: only the +12 partial
        OverlapCase{85, 73, R12 * (1 + R24)}, OverlapCase{85, 97, R12}, OverlapCase{85, 78, R12 * R19},
        OverlapCase{85, 92, 0.0}, OverlapCase{85, 66, R19},
        // 88 and above: only lower notes' partials land here
        OverlapCase{90, 78, R12}, OverlapCase{90, 71, R19}, OverlapCase{90, 66, R24}, OverlapCase{90, 83, 0.0},
        OverlapCase{90, 85, 0.0},
        // low end
        OverlapCase{3, 15, R12 * (1 + R24)}, OverlapCase{3, 22, R19}));

TEST(PartialPowerSum, DropsPartialsAboveTheTopPitch) {
    EXPECT_DOUBLE_EQ(partialPowerSum(0), 1 + R12 * R12 + R19 * R19 + R24 * R24);
    EXPECT_DOUBLE_EQ(partialPowerSum(75), 1 + R12 * R12 + R19 * R19 + R24 * R24);
    EXPECT_DOUBLE_EQ(partialPowerSum(76), 1 + R12 * R12 + R19 * R19);
    EXPECT_DOUBLE_EQ(partialPowerSum(80), 1 + R12 * R12 + R19 * R19);
    EXPECT_DOUBLE_EQ(partialPowerSum(81), 1 + R12 * R12);
    EXPECT_DOUBLE_EQ(partialPowerSum(87), 1 + R12 * R12);
    EXPECT_DOUBLE_EQ(partialPowerSum(88), 1.0);
    EXPECT_DOUBLE_EQ(partialPowerSum(99), 1.0);
}

struct EstimateCase {
    int p;
    double expected;  // for a lone energy of 16 at p
};

class StartEstimateTest : public ::testing::TestWithParam<EstimateCase> {};

// Without partials a note below 88 can keep only a quarter of its amplitude.
TEST_P(StartEstimateTest, LoneEnergyIsCappedByMissingPartials) {
    PitchEnergies e{};
    e[GetParam().p] = 16.0;
    EXPECT_DOUBLE_EQ(unmixingStartEstimate(e)[GetParam().p], GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, StartEstimateTest,
                         ::testing::Values(EstimateCase{10, 1.0}, EstimateCase{75, 1.0}, EstimateCase{78, 1.0},
                                           EstimateCase{85, 1.0}, EstimateCase{88, 16.0}, EstimateCase{99, 16.0}));

TEST(StartEstimate, TakesTheSmallestPartialBound) {
    PitchEnergies e{};
    e[20] = 100.0;        // a = 10
    e[32] = 49.0;         // 2.5 + 7 = 9.5
    e[39] = 9.0;          // 5 + 3 = 8
    e[44] = 1.0;          // 7.5 + 1 = 8.5
    EXPECT_DOUBLE_EQ(unmixingStartEstimate(e)[20], 64.0);
}

struct SingleNoteCase {
    int q;
    double partialShare;  // largest energy left on a partial, relative to the note
};

class SingleNoteTest : public ::testing::TestWithParam<SingleNoteCase> {};

// A note with its partials at 1000/750/500/250 comes back as that note: the fit
// runs on the capped starting estimates, so the fundamental keeps most (not all)
// of its energy and the partials are emptied. A partial at 88 or above has no
// partials of its own to cap it, so a little more stays there.
TEST_P(SingleNoteTest, RecoversTheFundamental) {
    const int q = GetParam().q;
    PitchEnergies e{};
    e[q] = 1000.0 * 1000.0;
    e[q + 12] = 750.0 * 750.0;
    e[q + 19] = 500.0 * 500.0;
    e[q + 24] = 250.0 * 250.0;
    const PitchEnergies x = unmixHarmonics(e);
    EXPECT_GE(x[q], 0.75e6);
    EXPECT_LE(x[q], 1.0e6);
    for (int d : {12, 19, 24}) EXPECT_LT(x[q + d], 1.0e6 * GetParam().partialShare) << "partial +" << d;
    for (int p = 0; p < 100; ++p) {
        if (p == q || p == q + 12 || p == q + 19 || p == q + 24) continue;
        EXPECT_EQ(x[p], 0.0) << p;
    }
}

INSTANTIATE_TEST_SUITE_P(Pitches, SingleNoteTest,
                         ::testing::Values(SingleNoteCase{0, 0.01}, SingleNoteCase{20, 0.01}, SingleNoteCase{40, 0.01},
                                           SingleNoteCase{60, 0.01}, SingleNoteCase{75, 0.05}));

// The unmixing written out with dense matrices: each pitch's partial pattern (R[d] on
// pitch p + d up to 99), the overlaps of all pairs of patterns, the capped start
// estimate, and ten in-place sweeps over p = 0..99 of the normal equations, clamped to
// [0, start estimate].
PitchEnergies denseUnmixing(const PitchEnergies& e) {
    const int offsets[4] = {0, 12, 19, 24};
    const double ratio[4] = {1.0, R12, R19, R24};
    std::vector<std::array<double, 100>> pattern(100, std::array<double, 100>{});
    for (int p = 0; p < 100; ++p)
        for (int d = 0; d < 4; ++d)
            if (p + offsets[d] <= 99) pattern[static_cast<size_t>(p)][static_cast<size_t>(p + offsets[d])] = ratio[d];
    std::vector<std::array<double, 100>> overlap(100, std::array<double, 100>{});
    for (size_t p = 0; p < 100; ++p)
        for (size_t k = 0; k < 100; ++k)
            for (size_t j = 0; j < 100; ++j) overlap[p][k] += pattern[p][j] * pattern[k][j];

    PitchEnergies start{};
    for (size_t p = 0; p < 100; ++p) {
        const double a = std::sqrt(e[p]);
        double smallest = a;
        if (p < 88) smallest = std::min(smallest, 0.25 * a + std::sqrt(e[p + 12]));
        if (p < 81) smallest = std::min(smallest, 0.5 * a + std::sqrt(e[p + 19]));
        if (p < 76) smallest = std::min(smallest, 0.75 * a + std::sqrt(e[p + 24]));
        start[p] = p < 88 ? smallest * smallest : e[p];
    }
    PitchEnergies rhs{};
    for (size_t p = 0; p < 100; ++p) {
        for (size_t j = 0; j < 100; ++j) rhs[p] += pattern[p][j] * start[j];
        rhs[p] /= overlap[p][p];
    }
    PitchEnergies x = start;
    for (int sweep = 0; sweep < 10; ++sweep) {
        for (size_t p = 0; p < 100; ++p) {
            double v = rhs[p];
            for (size_t k = 0; k < 100; ++k)
                if (k != p) v -= overlap[p][k] / overlap[p][p] * x[k];
            x[p] = std::clamp(v, 0.0, start[p]);
        }
    }
    return x;
}

TEST(UnmixHarmonics, MatchesTheDenseForm) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> level(0.0, 1.0e6);
    for (int round = 0; round < 8; ++round) {
        PitchEnergies e{};
        for (double& v : e) v = rng() % 4 == 0 ? 0.0 : level(rng);
        // Round 0: a few notes with their partials, as the model sees them.
        if (round == 0) {
            e.fill(0.0);
            for (int q : {15, 22, 31, 40, 70, 80}) {
                e[static_cast<size_t>(q)] += 1.0e6;
                for (auto [d, r] : {std::pair{12, R12}, std::pair{19, R19}, std::pair{24, R24}})
                    if (q + d <= 99) e[static_cast<size_t>(q + d)] += 1.0e6 * r;
            }
        }
        const PitchEnergies want = denseUnmixing(e);
        const PitchEnergies got = unmixHarmonics(e);
        for (size_t p = 0; p < 100; ++p) EXPECT_NEAR(got[p], want[p], 1e-9) << "round " << round << " pitch " << p;
    }
}

TEST(UnmixHarmonics, SilenceStaysSilent) {
    const PitchEnergies x = unmixHarmonics(PitchEnergies{});
    for (double v : x) EXPECT_EQ(v, 0.0);
}

// Every result lies between 0 and the starting estimate, whatever the input.
TEST(UnmixHarmonics, ResultStaysWithinItsBounds) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> dist(0.0, 1.0e4);
    for (int round = 0; round < 50; ++round) {
        PitchEnergies e{};
        for (double& v : e) v = rng() % 3 == 0 ? 0.0 : dist(rng);
        const PitchEnergies bound = unmixingStartEstimate(e);
        const PitchEnergies x = unmixHarmonics(e);
        for (int p = 0; p < 100; ++p) {
            EXPECT_GE(x[p], 0.0);
            EXPECT_LE(x[p], bound[p]);
        }
    }
}

}  // namespace
