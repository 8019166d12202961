// Repetition smoothing: the running-sum marks against the direct triple loop, and
// what smoothing does to repeated passages.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "harmony/RepetitionSmoothing.h"
#include "tests/support/PlainRepetitionMarks.h"

using namespace kalderin;

namespace {

// Rows drawn from a few chord patterns with noise, so that mean distances fall on
// both sides of the repeat threshold.
ScoreRows randomRows(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pattern(0, 3);
    std::uniform_real_distribution<double> noise(0.0, 1.0);
    std::uniform_int_distribution<int> chord(0, 23);
    ChordRow patterns[4];
    for (ChordRow& p : patterns) {
        p.fill(0.01);
        p[static_cast<size_t>(chord(rng))] = 0.6;
        p[static_cast<size_t>(chord(rng))] += 0.2;
    }
    ScoreRows rows(static_cast<size_t>(n));
    for (ChordRow& row : rows) {
        row = patterns[pattern(rng)];
        double amount = noise(rng) * 0.5;
        for (double& v : row) v += amount * noise(rng) * noise(rng);
        normaliseRow(row);
    }
    return rows;
}

bool bitIdentical(const ScoreRows& a, const ScoreRows& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(ChordRow)) == 0);
}

}  // namespace

class RepetitionMarksForms : public testing::TestWithParam<int> {};

TEST_P(RepetitionMarksForms, RunningSumGivesBitIdenticalScores) {
    const int n = GetParam();
    for (unsigned seed = 1; seed <= 4; ++seed) {
        const ScoreRows rows = randomRows(n, seed * 7919u + static_cast<unsigned>(n));
        RepetitionMarks direct = plainforms::repetitionMarks(rows);
        RepetitionMarks running = repetitionMarks(rows);
        ASSERT_EQ(direct, running) << "n " << n << " seed " << seed;

        ScoreRows a = rows, b = rows;
        applyRepetitionMarks(a, direct);
        smoothRepetitions(b);
        EXPECT_TRUE(bitIdentical(a, b)) << "n " << n << " seed " << seed;
        if (n >= 10) {
            // The fixture must exercise both outcomes of the threshold.
            size_t set = 0;
            for (uint8_t m : direct) set += m;
            EXPECT_GT(set, 0u);
            EXPECT_LT(set, direct.size() - static_cast<size_t>(n));
        }
    }
}

// Small sizes where the length and start bounds meet the end of the piece.
INSTANTIATE_TEST_SUITE_P(Sizes, RepetitionMarksForms, testing::Values(0, 1, 2, 3, 4, 5, 6, 9, 16, 27));

TEST(RepetitionDistance, MeanOverTheOverlapStoppingAtTheEnd) {
    ScoreRows rows(4);
    for (ChordRow& r : rows) r.fill(0.0);
    rows[0][0] = 1.0;  // distance to the others: 1 each (rows 1..3 are all zero)
    rows[3][1] = 1.0;  // distance row 0 - row 3: 2
    EXPECT_EQ(plainforms::repetitionDistance(rows, 0, 1, 2), 0.5);  // (1 + 0) / 2
    EXPECT_EQ(plainforms::repetitionDistance(rows, 0, 2, 2), 1.0);  // (1 + 1) / 2
    EXPECT_EQ(plainforms::repetitionDistance(rows, 0, 3, 1), 2.0);
    EXPECT_EQ(plainforms::repetitionDistance(rows, 1, 3, 3), 1.0);  // stops after one term: index 4 is past the end
    EXPECT_EQ(plainforms::repetitionDistance(rows, 0, 1, 0), 0.0);
    EXPECT_EQ(plainforms::repetitionDistance(rows, 0, 1, -2), 0.0);
}

TEST(RepetitionMarks, ARepeatedPassageMarksBothCopies) {
    // A B C x A B C y z: the passage A B C repeats; single frames never count.
    auto row = [](int chord) {
        ChordRow r{};
        r.fill(0.0);
        r[static_cast<size_t>(chord)] = 1.0;
        return r;
    };
    ScoreRows rows = {row(1), row(2), row(3), row(10), row(1), row(2), row(3), row(11), row(12)};
    RepetitionMarks marks = repetitionMarks(rows);
    const size_t n = rows.size();
    for (size_t l = 0; l < 3; ++l) {
        EXPECT_TRUE(marks[l * n + 4 + l]) << l;
        EXPECT_TRUE(marks[(4 + l) * n + l]) << l;
    }
    EXPECT_FALSE(marks[3 * n + 7]);
    EXPECT_FALSE(marks[0 * n + 0]);
    size_t set = 0;
    for (uint8_t m : marks) set += m;
    EXPECT_EQ(set, 6u);
}

TEST(RepetitionSmoothing, AClearCopyDecidesAnAmbiguousRepeat) {
    // Frames 0-1 and 3-4 repeat; frame 3 leans slightly to chord 6, its copy
    // (frame 0) clearly to chord 5.
    ChordRow clear{}, unsure{}, other{};
    clear.fill(0.01), unsure.fill(0.0);
    clear[5] = 0.7, clear[6] = 0.05;
    unsure[5] = 0.45, unsure[6] = 0.55;
    other.fill(0.0);
    other[20] = 1.0;
    ScoreRows rows = {clear, clear, other, unsure, clear, other};
    for (ChordRow& r : rows) normaliseRow(r);
    ASSERT_GT(rows[3][6], rows[3][5]);
    smoothRepetitions(rows);
    EXPECT_GT(rows[3][5], rows[3][6]);
    EXPECT_GT(rows[0][5], rows[0][6]);
}

TEST(RepetitionSmoothing, GeometricMeanWithTheMarkedRows) {
    ScoreRows rows(2);
    rows[0].fill(1.0 / 24);
    rows[1].fill(1.0 / 24);
    rows[0][0] = 0.5, rows[1][0] = 0.125;
    normaliseRow(rows[0]);
    normaliseRow(rows[1]);
    ScoreRows expected = rows;
    RepetitionMarks marks = {0, 1, 0, 0};  // only frame 0 sees frame 1 as a repeat
    applyRepetitionMarks(rows, marks);
    for (size_t c = 0; c < 24; ++c)
        expected[0][c] *= std::pow(std::pow(expected[0][c] * expected[1][c], 0.5), 0.6);
    for (size_t c = 0; c < 24; ++c) expected[1][c] *= std::pow(expected[1][c], 0.6);
    normaliseRow(expected[0]);
    normaliseRow(expected[1]);
    for (size_t c = 0; c < 24; ++c) {
        EXPECT_DOUBLE_EQ(rows[0][c], expected[0][c]) << c;
        EXPECT_DOUBLE_EQ(rows[1][c], expected[1][c]) << c;
    }
}

namespace {

// A row with `v` on chord 0 and 0 elsewhere.
ChordRow onChordZero(double v) {
    ChordRow r{};
    r[0] = v;
    return r;
}

}  // namespace

// Four frames: the only pair of stretches is frames 0-1 against 1-2 (and back), whose
// mean distance is (d(0,1) + d(1,2)) / 2. With d(0,1) = 0.25 and d(1,2) = 0.140625 the
// mean is 0.1953125, a repeat; with d(1,2) = 0.1650390625 it is 0.20751953125, not one;
// and 0.4 (the square of 0.6324555320336759) and 0 give exactly 0.2, not one either.
TEST(RepetitionMarks, TheMeanDistanceMustStayBelowAFifth) {
    struct Row {
        double first, third;
        bool repeat;
    };
    for (Row row : {Row{0.5, 0.375, true}, Row{0.5, 0.40625, false}, Row{0.6324555320336759, 0.0, false}}) {
        const ScoreRows rows = {onChordZero(row.first), onChordZero(0.0), onChordZero(row.third), onChordZero(3.0)};
        RepetitionMarks want(16, 0);
        if (row.repeat) want[0 * 4 + 1] = want[1 * 4 + 2] = want[1 * 4 + 0] = want[2 * 4 + 1] = 1;
        EXPECT_EQ(repetitionMarks(rows), want) << row.third;
        EXPECT_EQ(plainforms::repetitionMarks(rows), want) << row.third;
    }
}
