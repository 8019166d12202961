#include "analysis/BeatTracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>

#include "analysis/NoteTrack.h"
#include "api/ProgressState.h"
#include "tests/analysis/BeatTestSignals.h"

using namespace kalderin;

namespace {

// 120 beats per minute: a click every 11025 samples (250.57 hops of 44 samples).
constexpr double kClickPeriod = 11025.0;
constexpr double kFirstClick = 5000.0;

class ClickTrackBeats : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        auto source = beattest::memoryStream(beattest::clickTrack(12.0, kClickPeriod, kFirstClick));
        tracker_ = new BeatTracker(source, 0, source->length(), "clicks");
        found_ = detectBeats(*tracker_, 2);
    }
    static void TearDownTestSuite() {
        delete tracker_;
        tracker_ = nullptr;
    }
    static BeatTracker* tracker_;
    static bool found_;
};
BeatTracker* ClickTrackBeats::tracker_ = nullptr;
bool ClickTrackBeats::found_ = false;

TEST_F(ClickTrackBeats, FindsAHalfSecondTempoCandidate) {
    ASSERT_TRUE(found_);
    const auto& c = tracker_->tempoCandidates;
    EXPECT_TRUE(std::any_of(c.begin(), c.end(), [](double s) { return std::abs(s - 0.5) < 0.01; }));
    // Found by increasing frequency, so by decreasing period.
    EXPECT_TRUE(std::is_sorted(c.rbegin(), c.rend()));
}

TEST_F(ClickTrackBeats, IntensityIsTheRectifiedOnsetPerHop) {
    ASSERT_TRUE(found_);
    const IntensityCurve& curve = *tracker_->intensity;
    EXPECT_EQ(curve.step, 44.0);
    // One value per hop of the range: hops k with 44k < length + 64 * 44, minus the 64 warm-up hops.
    const size_t expected = static_cast<size_t>((tracker_->length + 2816 + 43) / 44 - 64);
    ASSERT_EQ(curve.values.size(), expected);
    EXPECT_TRUE(std::all_of(curve.values.begin(), curve.values.end(), [](float v) { return v >= 0.0f; }));
    // The onset peaks sit on the clicks.
    const size_t click = static_cast<size_t>((kFirstClick + 5 * kClickPeriod) / 44);
    auto peak = std::max_element(curve.values.begin() + static_cast<long>(click) - 100,
                                 curve.values.begin() + static_cast<long>(click) + 100);
    EXPECT_NEAR(static_cast<double>(peak - curve.values.begin()), static_cast<double>(click), 6.0);
}

TEST_F(ClickTrackBeats, PlacesABeatOnEveryClickOneWholeHopPeriodApart) {
    ASSERT_TRUE(found_);
    const std::vector<int32_t>& beats = tracker_->beats;
    ASSERT_FALSE(beats.empty());
    const int32_t anchor = beats.front();
    // Backward beats descend after the anchor, then the forward beats ascend.
    auto turn = std::adjacent_find(beats.begin() + 1, beats.end(), [](int32_t a, int32_t b) { return b > a; });
    ASSERT_NE(turn, beats.end());
    EXPECT_TRUE(std::is_sorted(beats.begin() + 1, turn + 1, std::greater<>()));
    EXPECT_TRUE(std::is_sorted(turn + 1, beats.end()));
    EXPECT_LT(*turn, anchor);
    EXPECT_GT(*(turn + 1), anchor);

    std::vector<int32_t> sorted = beats;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted.size(), 24u);  // one per click
    for (size_t k = 0; k < sorted.size(); ++k) {
        // The anchor sits on the period grid; the other beats snap to the onset peaks.
        double slack = sorted[k] == anchor ? 20 * 44 : 8 * 44;
        EXPECT_NEAR(sorted[k], kFirstClick + static_cast<double>(k) * kClickPeriod, slack) << "beat " << k;
    }
    for (size_t k = 1; k < sorted.size(); ++k) {
        if (sorted[k] == anchor || sorted[k - 1] == anchor) continue;
        int32_t gap = sorted[k] - sorted[k - 1];
        EXPECT_TRUE(gap == 11000 || gap == 11044) << "gap " << gap << " before beat " << k;
    }
}

TEST_F(ClickTrackBeats, BeatMapHasOneEntryPerBeatAndTwoMore) {
    ASSERT_TRUE(found_);
    NoteTrack track;
    writeBeatMap(*tracker_, track);
    std::vector<int32_t> sorted = tracker_->beats;
    std::sort(sorted.begin(), sorted.end());
    for (const BeatMapEntry& e : track.beatMap()) EXPECT_EQ(e.count, 1);
    for (size_t k = 0; k < sorted.size(); ++k)
        EXPECT_EQ(track.entryToSample(static_cast<double>(k + 1)), sorted[k]) << "entry " << k + 1;
    // The two extrapolated beats continue the grid.
    double tail = track.entryToSample(static_cast<double>(sorted.size() + 2)) - sorted.back();
    EXPECT_NEAR(tail, 2 * kClickPeriod, 0.6 * kClickPeriod);
    // Between detected beats that are not the anchor the entries are whole hops: 250 or 251.
    const int32_t anchor = tracker_->beats.front();
    for (size_t k = 1; k < sorted.size(); ++k) {
        if (sorted[k] == anchor || sorted[k - 1] == anchor) continue;
        int32_t length = track.beatMap()[static_cast<size_t>(track.entryIndex(static_cast<int32_t>(k)))].length;
        EXPECT_TRUE(length == 11000 || length == 11044) << "entry " << k << " length " << length;
    }
}

// Ranges of at most 128 onset values give too few lag bins for a period.
class ShortRange : public ::testing::TestWithParam<int32_t> {};

TEST_P(ShortRange, FindsNoPeriod) {
    auto source = beattest::memoryStream(beattest::clickTrack(1.0, 2000.0, 100.0));
    BeatTracker tracker(source, 1000, 1000 + GetParam(), "short");
    EXPECT_FALSE(detectBeats(tracker, 2));
    EXPECT_TRUE(tracker.tempoCandidates.empty());
    EXPECT_TRUE(tracker.beats.empty());
    EXPECT_LE(tracker.intensity->values.size(), 128u);
    EXPECT_FALSE(tracker.intensity->values.empty());
}

// 5632 samples = 128 hops; an empty or reversed range still analyses 4 samples.
INSTANTIATE_TEST_SUITE_P(BeatTracker, ShortRange, ::testing::Values(5632, 1000, 0, -500));

TEST(BeatTrackerTest, RangeLengthIsAtLeastFour) {
    auto source = beattest::memoryStream({});
    EXPECT_EQ(BeatTracker(source, 10, 12, "n").length, 4);
    EXPECT_EQ(BeatTracker(source, 10, 5, "n").length, 4);
    EXPECT_EQ(BeatTracker(source, 10, 110, "n").length, 100);
    BeatTracker t(source, 7, 110, "name");
    EXPECT_EQ(t.start, 7);
    EXPECT_EQ(t.name, "name");
    ASSERT_TRUE(t.intensity);
    EXPECT_TRUE(t.intensity->values.empty());
}

TEST(BeatTrackerTest, OnlyThePeriodicityMethodIsKnown) {
    auto source = beattest::memoryStream(beattest::clickTrack(6.0, kClickPeriod, kFirstClick));
    BeatTracker tracker(source, 0, source->length(), "clicks");
    EXPECT_FALSE(detectBeats(tracker, 1));
    EXPECT_TRUE(tracker.beats.empty());
    EXPECT_TRUE(detectBeats(tracker, 2));
    BeatTracker withoutSource(TPtr<SampleStream>(), 0, 1000, "none");
    EXPECT_FALSE(detectBeats(withoutSource, 2));
}

// Progress and cancellation of the onset pass.
class OnsetPassProgress : public ::testing::Test {
protected:
    void SetUp() override {
        ProgressState& e = progress();
        e.progressCounter = 17;
        e.stageWeight = 100;
        e.cancelRequested = 0;
        checks_ = 0;
        cancelAt_ = -1;
        e.cancelCheck = &countingCheck;
    }
    void TearDown() override {
        ProgressState& e = progress();
        e.cancelCheck = nullptr;
        e.cancelRequested = 0;
        e.progressCounter = 0;
    }
    static void countingCheck() {
        if (++checks_ == cancelAt_) progress().cancelRequested = 1;
        checkCancel();
    }
    static int checks_;
    static int cancelAt_;
};
int OnsetPassProgress::checks_ = 0;
int OnsetPassProgress::cancelAt_ = -1;

TEST_F(OnsetPassProgress, ChecksOncePerHopAndEndsNearTheStageWeight) {
    auto source = beattest::memoryStream(beattest::clickTrack(3.0, kClickPeriod, kFirstClick));
    BeatTracker tracker(source, 0, source->length(), "clicks");
    detectBeats(tracker, 2);
    const int64_t total = tracker.length + 64 * 44;
    const int64_t hops = (total + 43) / 44;
    EXPECT_EQ(checks_, hops);
    // Counter = base + weight * (k * 44 + 1) / total after the last hop k.
    EXPECT_EQ(progress().progressCounter.load(), 17 + 100 * ((hops - 1) * 44 + 1) / total);
}

TEST_F(OnsetPassProgress, CancellationStopsThePassWithoutBeats) {
    auto source = beattest::memoryStream(beattest::clickTrack(6.0, kClickPeriod, kFirstClick));
    BeatTracker tracker(source, 0, source->length(), "clicks");
    NoteTrack result;
    const std::vector<BeatMapEntry> before = result.beatMap();
    cancelAt_ = 1000;
    try {
        if (detectBeats(tracker, 2)) writeBeatMap(tracker, result);
        FAIL() << "no cancellation";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "The operation was canceled by user.");
    }
    EXPECT_EQ(checks_, 1000);
    EXPECT_TRUE(tracker.beats.empty());
    EXPECT_TRUE(tracker.tempoCandidates.empty());
    EXPECT_EQ(result.beatMap(), before);
}

// Writing beats into a track whose first entry carries meter unit 3 and attributes 7, 9.
struct BeatMapCase {
    const char* name;
    std::vector<int32_t> beats;
    std::vector<int32_t> lengths;  // expected entry lengths after trimming
};

class BeatMapWriting : public ::testing::TestWithParam<BeatMapCase> {};

TEST_P(BeatMapWriting, WritesSortedPositiveDistinctBeats) {
    NoteTrack track;
    BeatMapEntry first;
    first.length = 30000;
    first.count = 4;
    first.meterUnit = 3;
    first.attr1 = 7;
    first.attr2 = 9;
    track.setBeatMap({first});
    auto source = beattest::memoryStream({});
    BeatTracker tracker(source, 0, 0, "beats");
    tracker.beats = GetParam().beats;
    writeBeatMap(tracker, track);

    std::vector<int32_t> lengths;
    for (const BeatMapEntry& e : track.beatMap()) lengths.push_back(e.length);
    EXPECT_EQ(lengths, GetParam().lengths);
    if (GetParam().beats.empty()) {
        EXPECT_EQ(track.beatMap().front(), first);
        return;
    }
    for (const BeatMapEntry& e : track.beatMap()) {
        EXPECT_EQ(e.count, 1);
        EXPECT_EQ(e.meterUnit, 3);
        EXPECT_EQ(e.attr1, 7);
        EXPECT_EQ(e.attr2, 9);
    }
}

INSTANTIATE_TEST_SUITE_P(
    BeatTracker, BeatMapWriting,
    ::testing::Values(
        BeatMapCase{"NoBeats", {}, {30000}},
        // Zero, negative and repeated positions are dropped; two entries get no extrapolation.
        BeatMapCase{"DropsZeroAndDuplicates", {500, 0, 1500, 500, -40}, {500, 1000}},
        // Equal lengths collapse into one entry, which repeats.
        BeatMapCase{"EqualEntriesCollapse", {1000, 2000}, {1000}},
        // Mean of the last three lengths is 11000; offset 10000 puts the grid on 1000, 12000, 23000, 34000,
        // so the grid points 45000 and 56000 follow (the second equal entry is trimmed).
        BeatMapCase{"ExtrapolatesTwoGridBeats", {34000, 1000, 23100, 12000}, {1000, 11000, 11100, 10900, 11000}},
        // Mean 1050 of 1000 and 1100; offset 750 (grid 300, 1350, 2400) is closest: next 3450, 4500.
        BeatMapCase{"ThreeEntriesAreEnough", {300, 1300, 2400}, {300, 1000, 1100, 1050}},
        // Mean 800 of 1000, 1000, 400; offset 400 (grid 1200, 2000, 2800, 3600): 3600 is only 200
        // after the last beat, not more than half a beat, so 4400 and 5200 follow.
        BeatMapCase{"SkipsGridPointsWithinHalfABeat", {1000, 2000, 3000, 3400}, {1000, 1000, 1000, 400, 1000, 800}},
        // Mean 1000 of 900 and 1100; grid offset 0 fits 1000, 1900 (100 off) and 3000: next 4000, 5000.
        BeatMapCase{"FollowsTheGridNotTheLastGap", {1000, 1900, 3000}, {1000, 900, 1100, 1000}},
        // Mean 1000 of 500, 1000, 1000, 1500; offset 0 (sum 1000; offset x costs 1000 + x). The
        // grid point 6000 lies exactly half a beat after 5500, which is not more: 7000 and 8000.
        BeatMapCase{"GridPointExactlyHalfABeatAfterIsSkipped", {1500, 2000, 3000, 4000, 5500},
                    {1500, 500, 1000, 1000, 1500, 1500, 1000}},
        // Eleven entries: the mean is over entries 2..10, the 1900 and eight of 1000, 1100;
        // offset 900 puts the grid on 8800, so 12300 is within half a beat of 11900 and
        // 13400, 14500 follow.
        BeatMapCase{"MeanOfTheLastNineLengths", {1000, 2000, 3900, 4900, 5900, 6900, 7900, 8900, 9900, 10900, 11900},
                    {1000, 1000, 1900, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1500, 1100}},
        // Twelve varied lengths: mean 1002 of entries 3..11, offset 978; 14052 and 15054 follow.
        BeatMapCase{"TwelveVariedBeats",
                    {1000, 2130, 4030, 4980, 5990, 7060, 8040, 9080, 10080, 11040, 12060, 13050},
                    {1000, 1130, 1900, 950, 1010, 1070, 980, 1040, 1000, 960, 1020, 990, 1002}},
        // Thirteen: mean 1018 of entries 4..12, offset 104; 15166 and 16184 follow.
        BeatMapCase{"ThirteenVariedBeats",
                    {1000, 2130, 4030, 4980, 5990, 7060, 8040, 9080, 10080, 11040, 12060, 13050, 14150},
                    {1000, 1130, 1900, 950, 1010, 1070, 980, 1040, 1000, 960, 1020, 990, 1100, 1016, 1018}}),
    [](const ::testing::TestParamInfo<BeatMapCase>& info) { return std::string(info.param.name); });

// The grid offset is the first minimum of the summed distances to the grid over all offsets.
TEST(BeatTrackerTest, GridOffsetIsTheFirstMinimumOverAllOffsets) {
    std::mt19937 random(7);
    for (int trial = 0; trial < 2000; ++trial) {
        int64_t period = 1 + static_cast<int64_t>(random() % 40);
        std::vector<int64_t> positions(1 + random() % 10);
        for (auto& p : positions) p = static_cast<int64_t>(random() % 500);
        int64_t best = 0, bestSum = -1;
        for (int64_t o = 0; o < period; ++o) {
            int64_t sum = 0;
            for (int64_t p : positions) {
                int64_t r = (p + o) % period;
                sum += std::min(r, period - r);
            }
            if (bestSum < 0 || sum < bestSum) {
                bestSum = sum;
                best = o;
            }
        }
        ASSERT_EQ(beatGridOffset(positions, period), best) << "trial " << trial;
    }
}

}  // namespace
