// Splitting detected bars where chords keep changing inside them.
#include <gtest/gtest.h>

#include "BarFixtures.h"

#include "extended/BeatSubdivision.h"
#include "extended/MeterRefinement.h"

namespace {

using barfixtures::changesEvery;
using barfixtures::starts;

using kalderin::extended::commonBarLength;
using kalderin::extended::refineBars;

TEST(MeterRefinement, SplitsByTheSmallestDivisorWhoseStartsCarryChanges) {
    struct Case {
        int meter;
        int changeEvery;
        int expected;
    };
    const Case cases[] = {
        {8, 4, 4},   // two true bars of four per detected bar
        {6, 3, 3},   // two bars of three
        {9, 3, 3},
        {8, 2, 2},   // changes every two beats: the first divisor passes
        {4, 4, 4},   // nothing inside the bars
        {8, 8, 8},
        {12, 4, 4},  // 2 and 3 fail (a third of their starts), 4 passes
        {12, 6, 6},
        {7, 1, 7},   // a prime meter has no divisor to try
    };
    for (const Case& c : cases) {
        const int ticks = 1 + 8 * c.meter;
        auto r = refineBars(starts(1, c.meter, 8), changesEvery(ticks, 1, c.changeEvery), 0.6, true);
        EXPECT_EQ(r.detectedMeter, c.meter);
        EXPECT_EQ(r.meter, c.expected) << c.meter << " " << c.changeEvery;
    }
}

TEST(MeterRefinement, ShareDecidesAndLeadInStays) {
    // Lead-in bar of 3, then bars of 8; changes in the middle of 4 of the 8 bars.
    std::vector<int32_t> s{0, 3, 11, 19, 27, 35, 43, 51, 59, 67};
    std::vector<bool> changes(75, false);
    for (int i = 0; i < 4; ++i) changes[3 + 8 * i + 4] = true;
    auto r = refineBars(s, changes, 0.6, true);
    EXPECT_EQ(r.meter, 8);  // half of the added starts at d = 4, a sixth at d = 2: below 0.6
    changes[3 + 8 * 4 + 4] = true;  // five of eight
    r = refineBars(s, changes, 0.6, true);
    ASSERT_EQ(r.meter, 4);
    EXPECT_EQ(r.starts.front(), 0);
    EXPECT_EQ(r.starts[1], 3);
    EXPECT_EQ(r.starts[2], 7);
    EXPECT_EQ(r.starts[3], 11);
}

TEST(MeterRefinement, BarsOfTwoBeatsOnlyForCompoundBeats) {
    struct Case {
        int meter;
        int changeEvery;
        bool compound;
        int expected;
    };
    const Case cases[] = {
        {4, 2, false, 4},  // 4/4 with chords per half bar stays
        {4, 2, true, 2},   // two bars of 6/8 counted in dotted quarters
        {8, 2, false, 4},  // the next divisor still splits
        {6, 3, false, 3},  // three-beat bars need no compound beats
        {6, 2, false, 6},  // 2 is skipped and 3 carries no changes
    };
    for (const Case& c : cases) {
        const int ticks = 1 + 8 * c.meter;
        auto r = refineBars(starts(1, c.meter, 8), changesEvery(ticks, 1, c.changeEvery), 0.6, c.compound);
        EXPECT_EQ(r.meter, c.expected) << c.meter << " " << c.changeEvery << " " << c.compound;
    }
}

TEST(MeterRefinement, BarsMoveByHalfWhenChordsChangeMidBar) {
    using kalderin::extended::barStartsOnChanges;
    const std::vector<int32_t> s = starts(2, 4, 6);  // 2, 6, ..., 22
    // Changes every 8 beats from tick 4: on the middles of every other bar, never on starts.
    auto moved = barStartsOnChanges(s, changesEvery(30, 4, 8));
    EXPECT_EQ(moved, (std::vector<int32_t>{2, 4, 8, 12, 16, 20, 24}));
    // As many on starts as on middles: bar detection's phase stays.
    EXPECT_EQ(barStartsOnChanges(s, changesEvery(30, 2, 2)), s);
    // Changes on the starts.
    EXPECT_EQ(barStartsOnChanges(s, changesEvery(30, 2, 8)), s);
    // Odd meters have no middle.
    const std::vector<int32_t> threes = starts(0, 3, 6);
    EXPECT_EQ(barStartsOnChanges(threes, changesEvery(20, 1, 3)), threes);
}

TEST(BeatSubdivision, ThirdsAgainstHalves) {
    using kalderin::extended::tripleSubdivisionRatio;
    // Onsets on the beat and at the given fractions of it, none elsewhere.
    auto pulses = [](std::vector<double> fractions) {
        return [fractions](double x) {
            const double f = x - static_cast<int>(x);
            if (f < 1e-9) return 10.0;
            for (double p : fractions)
                if (f > p - 1e-9 && f < p + 1e-9) return 2.0;
            return 0.5;
        };
    };
    EXPECT_DOUBLE_EQ(tripleSubdivisionRatio(pulses({1.0 / 3.0, 2.0 / 3.0}), 20), 4.0);
    EXPECT_DOUBLE_EQ(tripleSubdivisionRatio(pulses({0.5}), 20), 0.25);
    EXPECT_EQ(tripleSubdivisionRatio([](double) { return 0.0; }, 20), 0.0);  // silence: nothing measured
    EXPECT_EQ(tripleSubdivisionRatio(pulses({0.5}), 2), 0.0);                // too few beats
}

TEST(MeterRefinement, DownbeatsOnlyWhereThePieceSounds) {
    using kalderin::extended::barStartsWithin;
    using kalderin::extended::withBarsBefore;
    // Grid continued back to tick 0 at the bar length.
    EXPECT_EQ(withBarsBefore({7, 10, 13}, 3), (std::vector<int32_t>{1, 4, 7, 10, 13}));
    EXPECT_EQ(withBarsBefore({8, 12}, 4), (std::vector<int32_t>{0, 4, 8, 12}));
    EXPECT_EQ(withBarsBefore({}, 4), std::vector<int32_t>{});
    // Chords on ticks [2, 21): the bar at 0 lies in the lead-in; the bar at 20 holds one
    // tick of fading tail and the bar at 24 none.
    const std::vector<int32_t> s{0, 4, 8, 12, 16, 20, 24};
    EXPECT_EQ(barStartsWithin(s, 4, 2, 21), (std::vector<int32_t>{4, 8, 12, 16}));
    EXPECT_EQ(barStartsWithin(s, 4, 2, 22), (std::vector<int32_t>{4, 8, 12, 16, 20}));  // half a bar
    EXPECT_EQ(barStartsWithin(s, 4, 0, 100), s);
}

TEST(MeterRefinement, CommonBarLength) {
    EXPECT_EQ(commonBarLength({}), 0);
    EXPECT_EQ(commonBarLength({5}), 0);
    EXPECT_EQ(commonBarLength({1, 5, 9, 12, 16}), 4);
    EXPECT_EQ(commonBarLength({0, 3, 7}), 3);  // a tie: the shorter
}

}  // namespace
