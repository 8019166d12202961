// Bar detection: novelty, period and meter choice, phase, bar starts and the
// rewritten beat map.
#include <gtest/gtest.h>

#include <map>

#include "analysis/IntensityCurve.h"
#include "analysis/NoteTrack.h"
#include "harmony/BarDetection.h"
#include "tests/harmony/ProfileBuilders.h"

using namespace kalderin;
using namespace harmonytest;

namespace {

LagFlags flagsAt(const std::vector<int>& lags) {
    LagFlags f{};
    for (int k : lags) f[static_cast<size_t>(k)] = true;
    return f;
}

// Autocorrelation values that are 0 except for isolated peaks.
LagValues acWithPeaks(const std::map<int, float>& peaks, float base = 0.0f) {
    LagValues ac{};
    ac.fill(base);
    for (auto [k, v] : peaks) ac[static_cast<size_t>(k)] = v;
    return ac;
}

}  // namespace

struct MeterCase {
    const char* name;
    int period;
    std::vector<int> flagged;
    int meter;
};

class MeterChoice : public testing::TestWithParam<MeterCase> {};

TEST_P(MeterChoice, FromThePeriodAndItsFlaggedDivisors) {
    const MeterCase& c = GetParam();
    EXPECT_EQ(chooseMeter(c.period, flagsAt(c.flagged)), c.meter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MeterChoice,
    testing::Values(MeterCase{"Twelve_4_8", 12, {4, 8, 12}, 4}, MeterCase{"Twelve_6_Not4", 12, {6, 12}, 6},
                    MeterCase{"Twelve_4_6_Not8", 12, {4, 6, 12}, 6}, MeterCase{"Twelve_Alone", 12, {12}, 12},
                    MeterCase{"Sixteen_4_8_12", 16, {4, 8, 12, 16}, 4}, MeterCase{"Sixteen_8", 16, {8, 16}, 8},
                    MeterCase{"Sixteen_4_8_Not12", 16, {4, 8, 16}, 8}, MeterCase{"Sixteen_4_12_Not8", 16, {4, 12, 16}, 16},
                    MeterCase{"Sixteen_Alone", 16, {16}, 16}, MeterCase{"Six_With3", 6, {3, 6}, 6},
                    MeterCase{"Seven", 7, {7}, 7}, MeterCase{"Nine_3_6", 9, {3, 6, 9}, 9},
                    MeterCase{"Ten_5", 10, {5, 10}, 5}, MeterCase{"Ten_Not5", 10, {10}, 10},
                    MeterCase{"Eight_4", 8, {4, 8}, 4}, MeterCase{"Two", 2, {2}, 2}, MeterCase{"Three", 3, {3}, 3}),
    [](const testing::TestParamInfo<MeterCase>& info) { return std::string(info.param.name); });

struct PeriodCase {
    const char* name;
    std::map<int, float> peaks;
    float base;
    int period;  // 0: none
};

class PeriodChoice : public testing::TestWithParam<PeriodCase> {};

TEST_P(PeriodChoice, FromTheFlaggedAutocorrelationPeaks) {
    const PeriodCase& c = GetParam();
    LagValues ac = acWithPeaks(c.peaks, c.base);
    EXPECT_EQ(chooseBarPeriod(ac, periodPeaks(ac)), c.period);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PeriodChoice,
    testing::Values(PeriodCase{"Largest", {{4, 2.0f}, {8, 3.0f}}, 0.0f, 8},
                    PeriodCase{"TieTakesSmallestLag", {{4, 2.0f}, {8, 2.0f}}, 0.0f, 4},
                    PeriodCase{"ElevenNeverWins", {{11, 9.0f}, {4, 1.0f}}, 0.0f, 4},
                    PeriodCase{"ThirteenNeverWins", {{13, 9.0f}, {6, 1.0f}}, 0.0f, 6},
                    PeriodCase{"FourteenNeverWins", {{14, 9.0f}, {3, 1.0f}}, 0.0f, 3},
                    PeriodCase{"FifteenNeverWins", {{15, 9.0f}, {12, 1.0f}}, 0.0f, 12},
                    PeriodCase{"OnlyExcludedLags", {{11, 9.0f}, {13, 8.0f}, {15, 7.0f}}, 0.0f, 0},
                    PeriodCase{"LagOneIsNoCandidate", {{1, 9.0f}}, 0.0f, 0},
                    PeriodCase{"LagSeventeenIsNoCandidate", {{17, 9.0f}}, 0.0f, 0},
                    PeriodCase{"SixteenUsesSeventeenAsNeighbour", {{16, 2.0f}}, 0.0f, 16},
                    PeriodCase{"FlatHasNoPeak", {}, 0.5f, 0},
                    PeriodCase{"MustExceedMinusHundred", {{5, -100.0f}}, -200.0f, 0},
                    PeriodCase{"NegativePeakAboveMinusHundred", {{5, -99.0f}}, -200.0f, 5}),
    [](const testing::TestParamInfo<PeriodCase>& info) { return std::string(info.param.name); });

TEST(PeriodPeaks, NeedStrictMaximaOnBothSides) {
    LagValues ac{};
    ac[3] = 1.0f, ac[4] = 1.0f;  // plateau: neither is a peak
    ac[7] = 2.0f;                // a peak
    ac[9] = 1.0f, ac[10] = 0.5f, ac[8] = 1.0f;  // equal left neighbour
    LagFlags f = periodPeaks(ac);
    for (int k = 0; k < 18; ++k) EXPECT_EQ(f[static_cast<size_t>(k)], k == 7) << k;
}

TEST(NoveltyAutocorrelation, MeanOfLaggedProducts) {
    std::vector<float> s = {0, 1, 0, 1, 0, 3};
    LagValues ac = noveltyAutocorrelation(s);
    EXPECT_FLOAT_EQ(ac[1], 0.0f);
    EXPECT_FLOAT_EQ(ac[2], (1.0f + 3.0f) / 4.0f);
    EXPECT_FLOAT_EQ(ac[4], 3.0f / 2.0f);
    EXPECT_FLOAT_EQ(ac[5], 0.0f);
    for (size_t k = 6; k <= 17; ++k) EXPECT_EQ(ac[k], 0.0f) << k;  // n - k <= 0
}

TEST(NoveltyAutocorrelation, ReachesLagSeventeen) {
    // Twenty values, 2 at 0 and 3 at 17: lag 17 has three products, one of them 6.
    std::vector<float> s(20, 0.0f);
    s[0] = 2.0f, s[17] = 3.0f;
    LagValues ac = noveltyAutocorrelation(s);
    EXPECT_FLOAT_EQ(ac[17], 2.0f);
    EXPECT_EQ(ac[16], 0.0f);
}

TEST(HarmonicNovelty, ChangeIntoTheNextBeatWeightedByOnsetAndLevel) {
    ScoreRows keyed(4);
    for (ChordRow& r : keyed) r.fill(0.0);
    keyed[0][0] = 1.0;
    keyed[1][0] = 1.0;
    keyed[2][1] = 1.0;  // change 1 -> 2: sum of |differences| is 2
    keyed[3][1] = 0.5, keyed[3][2] = 0.5;  // change 2 -> 3: 1
    std::vector<double> level = {1.0, 1.0, 0.5, 0.25};
    std::vector<float> onset = {9.0f, 9.0f, 3.0f, 2.0f};
    std::vector<float> s = harmonicNovelty(keyed, level, onset);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0], 0.0f);  // the change 0 -> 1 is never measured
    EXPECT_FLOAT_EQ(s[1], 3.0f * 0.5f * 2.0f);
    EXPECT_FLOAT_EQ(s[2], 2.0f * 0.25f * 1.0f);
    EXPECT_FLOAT_EQ(harmonicNovelty(keyed, level, {0, 0, 3.0f})[2], 0.0f);  // onsets past the curve count 0
    EXPECT_TRUE(harmonicNovelty(ScoreRows(1), {1.0}, {1.0f}).empty());
}

TEST(OnsetStrength, NearestHopOfTheTickOrZeroOutside) {
    NoteTrack grid;
    grid.setBeatMap(std::vector<BeatMapEntry>(4, BeatMapEntry{441, 1, 2, 0, 0}));
    IntensityCurve curve;
    curve.step = 100.0;
    for (int i = 0; i < 13; ++i) curve.values.push_back(static_cast<float>(i));
    EXPECT_EQ(onsetStrengthAtTick(grid, curve, 0), 0.0f);
    EXPECT_EQ(onsetStrengthAtTick(grid, curve, 1), 4.0f);   // 4.41 -> 4
    EXPECT_EQ(onsetStrengthAtTick(grid, curve, 2), 9.0f);   // 8.82 -> 9
    EXPECT_EQ(onsetStrengthAtTick(grid, curve, 3), 0.0f);   // 13.23 -> 13, past the curve
    curve.step = 0.0;
    EXPECT_EQ(onsetStrengthAtTick(grid, curve, 1), 0.0f);
}

TEST(Phase, PositionWithTheLargestMeanNovelty) {
    std::vector<float> s = {0, 0, 5, 0, 0, 1, 5, 0, 0, 1};
    EXPECT_EQ(choosePhase(s, 4), 2);
    EXPECT_EQ(choosePhase({0, 2, 0, 2}, 2), 1);
    EXPECT_EQ(choosePhase({1, 1, 1, 1}, 2), 0);  // tie: the smallest position
    EXPECT_EQ(choosePhase({0, 0}, 4), 0);        // positions without values have mean 0
    EXPECT_EQ(choosePhase({-1, -2}, 4), 2);      // ... and beat a negative mean
}

TEST(BarStarts, OneBeatAfterThePhaseUpToPastTheEnd) {
    EXPECT_EQ(barStartTicks(2, 4, 10), (std::vector<int32_t>{3, 7, 11, 15}));
    EXPECT_EQ(barStartTicks(0, 3, 2), (std::vector<int32_t>{1, 4}));
    EXPECT_TRUE(barStartTicks(0, 0, 10).empty());
}

TEST(FindBarStarts, ChordsChangingEveryFourBeatsGiveBarsOfFour) {
    const int changes[] = {kCmajor, kFmajor, kGmajor, kAminor, kCmajor, kDminor, kGmajor, kCmajor};
    for (int offset : {0, 2}) {
        std::vector<int> codes;
        for (int beat = 0; beat < 32; ++beat) codes.push_back(changes[((beat + 4 - offset) / 4) % 8]);
        std::vector<float> onset(codes.size(), 1.0f);
        auto starts = findBarStarts(triadProfile(codes), nullptr, onset);
        ASSERT_TRUE(starts.has_value()) << offset;
        ASSERT_GE(starts->size(), 2u);
        EXPECT_EQ((*starts)[0], offset == 0 ? 4 : offset);
        EXPECT_EQ((*starts)[1] - (*starts)[0], 4);
    }
}

TEST(FindBarStarts, HarmonyThatNeverChangesFails) {
    std::vector<int> codes(24, kCmajor);
    EXPECT_FALSE(findBarStarts(triadProfile(codes), nullptr, std::vector<float>(24, 1.0f)).has_value());
}

TEST(FindBarStarts, FewerThanTwoFramesFail) {
    EXPECT_FALSE(findBarStarts(triadProfile({kCmajor}), nullptr, {1.0f}).has_value());
    EXPECT_FALSE(findBarStarts(triadProfile({}), nullptr, {}).has_value());
}

// --- writeBars ---

namespace {

struct Entry {
    int32_t length;
    int count;
    bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Entry& e) { return os << "{" << e.length << ", " << e.count << "}"; }

std::vector<Entry> entriesOf(const NoteTrack& track) {
    std::vector<Entry> out;
    for (const BeatMapEntry& e : track.beatMap()) out.push_back({e.length, e.count});
    return out;
}

// One entry per beat; the first beat may differ in length.
void setBeatGrid(NoteTrack& track, int beats, int32_t beatLength, int32_t firstBeat) {
    std::vector<BeatMapEntry> map(static_cast<size_t>(beats), BeatMapEntry{beatLength, 1, 3, 7, 9});
    map[0].length = firstBeat;
    track.setBeatMap(map);
}

}  // namespace

struct WriteBarsCase {
    const char* name;
    int beats;
    int32_t firstBeat;
    std::vector<int32_t> barStarts;
    std::vector<Entry> expected;
};

class WriteBars : public testing::TestWithParam<WriteBarsCase> {};

TEST_P(WriteBars, RewritesTheBeatMapToBars) {
    const WriteBarsCase& c = GetParam();
    NoteTrack track;
    setBeatGrid(track, c.beats, 11025, c.firstBeat);
    writeBars(track, c.barStarts);
    EXPECT_EQ(entriesOf(track), c.expected);
    for (const BeatMapEntry& e : track.beatMap()) {
        EXPECT_EQ(e.meterUnit, 3);
        EXPECT_EQ(e.attr1, 7);
        EXPECT_EQ(e.attr2, 9);
    }
}

constexpr int32_t kBeat = 11025;

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteBars,
    testing::Values(
        // First bar on beat 0 or 1: no lead-in.
        WriteBarsCase{"StartOnZero", 10, kBeat, {0, 4, 8}, {{4 * kBeat, 4}}},
        WriteBarsCase{"StartOnOne", 10, kBeat, {1, 5, 9}, {{kBeat, 1}, {4 * kBeat, 4}}},
        // Later first bar with beat 1 more than 50 ms in: a one-beat entry, then up to the bar.
        WriteBarsCase{"LeadIn", 10, kBeat, {3, 7}, {{kBeat, 1}, {2 * kBeat, 2}, {4 * kBeat, 4}}},
        WriteBarsCase{"LeadInJustPast50ms", 10, 1103, {3, 7}, {{1103, 1}, {2 * kBeat, 2}, {4 * kBeat, 4}}},
        WriteBarsCase{"NoLeadInAt50ms", 10, 1102, {3, 7}, {{1102 + 2 * kBeat, 3}, {4 * kBeat, 4}}},
        // Unsorted starts are sorted; the tail repeats the last bar length past the grid.
        WriteBarsCase{"UnsortedWithTail", 20, kBeat, {9, 1, 5}, {{kBeat, 1}, {4 * kBeat, 4}}},
        WriteBarsCase{"UnevenBars", 12, kBeat, {1, 4, 6}, {{kBeat, 1}, {3 * kBeat, 3}, {2 * kBeat, 2}}},
        // A bar longer than 255 beats stores 255 ticks but its exact length.
        WriteBarsCase{"CountCappedAt255", 400, kBeat, {1, 301}, {{kBeat, 1}, {300 * kBeat, 255}}},
        WriteBarsCase{"NoBarsLeaveTheGrid", 4, kBeat, {}, {{kBeat, 1}, {kBeat, 1}, {kBeat, 1}, {kBeat, 1}}}),
    [](const testing::TestParamInfo<WriteBarsCase>& info) { return std::string(info.param.name); });

TEST(WriteBarsTail, AddsBarsUntilTheOldGridIsCovered) {
    // Uneven beats so that every bar entry differs and none is trimmed.
    NoteTrack track;
    std::vector<BeatMapEntry> map;
    for (int i = 0; i < 11; ++i) map.push_back(BeatMapEntry{10000 + 100 * i, 1, 2, 0, 0});
    track.setBeatMap(map);
    writeBars(track, {0, 3});
    // Bars: 0-2 (given), then 3-5, 6-8, 9-11 from the tail; past the grid the last beat repeats.
    std::vector<Entry> expected = {{30300, 3}, {31200, 3}, {32100, 3}, {10900 + 11000 + 11000, 3}};
    EXPECT_EQ(entriesOf(track), expected);
}

// A grid whose first entry packs 8 ticks into 3 samples, so ticks 0..8 lie on samples
// 0, 0, 1, 1, 2, 2, 2, 3, 3: a bar start on a sample not after the previous one is moved
// to the previous one plus 1, and the next bar is measured from there.
struct CrowdedCase {
    const char* name;
    std::vector<Entry> grid;
    std::vector<int32_t> barStarts;
    std::vector<Entry> expected;
};

class WriteBarsOnCrowdedTicks : public testing::TestWithParam<CrowdedCase> {};

TEST_P(WriteBarsOnCrowdedTicks, KeepsEveryBarAtLeastOneSampleLong) {
    NoteTrack track;
    std::vector<BeatMapEntry> map;
    for (const Entry& e : GetParam().grid) map.push_back(BeatMapEntry{e.length, static_cast<uint8_t>(e.count), 2, 0, 0});
    track.setBeatMap(map);
    writeBars(track, GetParam().barStarts);
    EXPECT_EQ(entriesOf(track), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteBarsOnCrowdedTicks,
    testing::Values(
        // Bars at ticks 1, 2, 3 (samples 0, 1, 1) end at samples 1, 2, 3; tick 9 is at 1003,
        // 1000 samples after the last of them.
        CrowdedCase{"BarStarts", {{3, 8}, {1000, 1}}, {1, 2, 3, 9}, {{1, 1}, {1, 1}, {1, 1}, {1000, 6}}},
        // Tail bars of 2 ticks from tick 3: ticks 5 and 7 (samples 2, 3) end at 3 and 4, so the
        // bar up to tick 9 (sample 1003) is 999 samples long, then 2000 to tick 11.
        CrowdedCase{"TailBars", {{3, 8}, {1000, 1}, {1000, 1}}, {1, 3},
                    {{1, 1}, {1, 2}, {1, 2}, {1, 2}, {999, 2}, {2000, 2}}}),
    [](const testing::TestParamInfo<CrowdedCase>& info) { return std::string(info.param.name); });
