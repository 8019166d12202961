// Bar corrections from onset accents: half-beat tracking and bars of three beats.
#include <gtest/gtest.h>

#include "BarFixtures.h"

#include "extended/BarAccents.h"

namespace {

using barfixtures::changesEvery;
using barfixtures::starts;

using kalderin::extended::accentsEveryThreeBeats;
using kalderin::extended::joinHalfBeatBars;

// Onsets repeating `pattern` from tick `first` (zero before it).
std::vector<double> onsetPattern(int ticks, int first, std::vector<double> pattern) {
    // Every tick before `first` stays at zero onset strength.
    std::vector<double> o(ticks, 0.0);
    // The pattern restarts at `first`, so `first` always gets pattern[0]; with first 1 and {10, 1,
    // 6, 1}, ticks 1 to 5 get 10, 1, 6, 1, 10. An empty pattern would divide by zero here.
    for (int t = first; t < ticks; ++t) o[t] = pattern[(t - first) % pattern.size()];
    return o;
}

// Four-beat bars whose chords last two bars are joined in pairs from a chord change. Bars whose
// chord changes each bar are left alone, and so are bars whose off-beats are strong.
TEST(BarAccents, HalfBeatBarsJoinInPairsOnTheChanges) {
    // 41 ticks cover ten bars of four from tick 1, the last ending at tick 41.
    const int ticks = 1 + 4 * 10;
    const std::vector<int32_t> s = starts(1, 4, 10);  // 1, 5, ..., 37
    // Against the 10 on each bar start, the off-beats are 0.1 and the middle beat 0.6; in
    // `quarters` the off-beats are 0.4 and the middle 0.8.
    const std::vector<double> eighths = onsetPattern(ticks, 1, {10, 1, 6, 1});  // weak off-beats
    const std::vector<double> quarters = onsetPattern(ticks, 1, {10, 4, 8, 4});
    struct Case {
        const char* what;
        const std::vector<double>& onsets;
        int changeFirst, changeEvery;
        std::vector<int32_t> expected;
    };
    // Changes at 1, 9, ..., 33 pair the starts from 1. Changes at 5, 13, ..., 37 pair them from 5
    // and leave 1 alone. A change every four ticks gives each bar its own chord, so nothing is
    // joined.
    const Case cases[] = {
        {"changes on every other start", eighths, 1, 8, {1, 9, 17, 25, 33}},
        {"the other parity", eighths, 5, 8, {1, 5, 13, 21, 29, 37}},  // 1 opens a lead-in bar
        {"changes on every start: chords per half bar", eighths, 1, 4, s},
        {"strong off-beats: the beats are true beats", quarters, 1, 8, s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(joinHalfBeatBars(s, changesEvery(ticks, c.changeFirst, c.changeEvery), c.onsets, 0.2, 0.6),
                  c.expected)
            << c.what;
    // Odd bar lengths and silence stay.
    const std::vector<int32_t> threes = starts(1, 3, 10);
    // Bars of three beats with a change every six ticks come back unchanged.
    EXPECT_EQ(joinHalfBeatBars(threes, changesEvery(ticks, 1, 6), onsetPattern(ticks, 1, {10, 1, 1}), 0.2, 0.6),
              threes);
    // With all-zero onsets the starts come back unchanged even though the changes fall every two
    // bars.
    EXPECT_EQ(joinHalfBeatBars(s, changesEvery(ticks, 1, 8), std::vector<double>(ticks, 0.0), 0.2, 0.6), s);
}

// In every case expected true, each accent on a multiple of three beats inside the bar is at least
// 0.9 of the bar's first. In the false cases one is lower, or the meter has no such inner beat.
TEST(BarAccents, BarsOfThreeFromEqualAccents) {
    // 50 ticks hold eight bars of six from tick 2.
    const int ticks = 2 + 6 * 8;
    const std::vector<int32_t> six = starts(2, 6, 8);
    struct Case {
        const char* what;
        std::vector<double> pattern;
        int meter;
        bool expected;
    };
    const Case cases[] = {
        {"two bars of three", {10, 3, 3, 9.5, 3, 3}, 6, true},
        {"6/8 in eighths: weaker middle", {10, 2, 2, 7, 2, 2}, 6, false},
        {"three bars of three", {10, 3, 3, 9, 3, 3, 9.5, 3, 3}, 9, true},
        {"one of two inner accents weak", {10, 3, 3, 9, 3, 3, 5, 3, 3}, 9, false},
        {"four beats have no inner bar of three", {10, 3, 10, 3}, 4, false},
        {"a bar of three is one already", {10, 3, 3}, 3, false},
    };
    for (const Case& c : cases) {
        // Bar length follows the case's meter, so the starts and the tick count (2 + 8 × meter)
        // are rebuilt per case.
        const std::vector<int32_t> s = starts(2, c.meter, 8);
        EXPECT_EQ(accentsEveryThreeBeats(s, c.meter, onsetPattern(2 + 8 * c.meter, 2, c.pattern), 0.9), c.expected)
            << c.what;
    }
    // All-zero onsets give no bars of three.
    EXPECT_FALSE(accentsEveryThreeBeats(six, 6, std::vector<double>(ticks, 0.0), 0.9));  // silence
}

}  // namespace
