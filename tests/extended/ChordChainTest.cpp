// The chain decoder against results worked out by hand and by enumerating every path.
#include <gtest/gtest.h>

#include <cmath>

#include "extended/ChordChain.h"

namespace {

using kalderin::extended::bestPath;
using kalderin::extended::ScoreMatrix;
using kalderin::extended::statePosteriors;

// The same staying probability into each of `steps` steps.
std::vector<double> everyStep(size_t steps, double stay) { return std::vector<double>(steps, stay); }

// Probability of each path of a small chain, summed per state and step.
// `stayInto[t]` is the staying probability from step t-1 to t.
ScoreMatrix enumeratedPosteriors(const ScoreMatrix& logScores, const std::vector<double>& stayInto) {
    const size_t steps = logScores.size(), n = logScores[0].size();
    ScoreMatrix sums(steps, std::vector<double>(n, 0.0));
    size_t paths = 1;
    for (size_t t = 0; t < steps; ++t) paths *= n;
    double total = 0.0;
    for (size_t code = 0; code < paths; ++code) {
        std::vector<size_t> path(steps);
        size_t c = code;
        for (size_t t = 0; t < steps; ++t, c /= n) path[t] = c % n;
        double p = std::exp(logScores[0][path[0]]);
        for (size_t t = 1; t < steps; ++t)
            p *= (path[t] == path[t - 1] ? stayInto[t] : (1.0 - stayInto[t]) / static_cast<double>(n - 1)) *
                 std::exp(logScores[t][path[t]]);
        total += p;
        for (size_t t = 0; t < steps; ++t) sums[t][path[t]] += p;
    }
    for (auto& row : sums)
        for (double& v : row) v /= total;
    return sums;
}

TEST(ChordChain, OneDeviatingStepIsSmoothedAwayWhenStayingIsLikely) {
    // Two states; the middle step prefers state 1 by a factor e. Staying (0.9 vs 0.1 per move)
    // outweighs it: path 0,0,0 scores e^2*0.81 against 0,1,0 at e^3*0.01.
    ScoreMatrix scores{{1.0, 0.0}, {0.0, 1.0}, {1.0, 0.0}};
    EXPECT_EQ(bestPath(scores, everyStep(3, 0.9)), (std::vector<int>{0, 0, 0}));
    // With staying as likely as moving the evidence of each step decides.
    EXPECT_EQ(bestPath(scores, everyStep(3, 0.5)), (std::vector<int>{0, 1, 0}));
}

TEST(ChordChain, ChangeLandsWhereTheEvidenceTurns) {
    ScoreMatrix scores{{3.0, 0.0, 0.0}, {3.0, 0.0, 0.0}, {0.0, 0.0, 3.0}, {0.0, 0.0, 3.0}};
    EXPECT_EQ(bestPath(scores, everyStep(4, 0.8)), (std::vector<int>{0, 0, 2, 2}));
}

TEST(ChordChain, ChangeGoesWhereMovingIsLikelier) {
    // The evidence turns over two ambiguous middle steps; the change lands on the step that
    // allows moving more (a bar's first beat).
    ScoreMatrix scores{{3.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}, {0.0, 3.0}};
    EXPECT_EQ(bestPath(scores, std::vector<double>{0.9, 0.9, 0.5, 0.9}), (std::vector<int>{0, 0, 1, 1}));
    EXPECT_EQ(bestPath(scores, std::vector<double>{0.9, 0.5, 0.9, 0.9}), (std::vector<int>{0, 1, 1, 1}));
    EXPECT_EQ(bestPath(scores, std::vector<double>{0.9, 0.9, 0.9, 0.5}), (std::vector<int>{0, 0, 0, 1}));
}

TEST(ChordChain, EqualScoresKeepTheLowestState) {
    ScoreMatrix scores{{0.0, 0.0}, {0.0, 0.0}};
    EXPECT_EQ(bestPath(scores, everyStep(2, 0.8)), (std::vector<int>{0, 0}));
    EXPECT_TRUE(bestPath({}, {}).empty());
}

TEST(ChordChain, PosteriorsMatchEnumerationOfAllPaths) {
    struct Case {
        ScoreMatrix scores;
        std::vector<double> stay;  // one per step (the first is not used)
    };
    const Case cases[] = {
        {{{1.0, 0.0}, {0.0, 1.0}, {1.0, 0.0}}, {0.9, 0.9, 0.9}},
        {{{0.2, 1.5, -0.3}, {2.0, 0.1, 0.0}, {-1.0, 0.5, 0.7}}, {0.8, 0.8, 0.8}},
        {{{0.2, 1.5, -0.3}, {2.0, 0.1, 0.0}, {-1.0, 0.5, 0.7}, {0.3, 0.3, 0.0}}, {0.9, 0.4, 0.95, 0.6}},
        {{{5.0, 0.0, 0.0}}, {0.8}},
        {{{-700.0, -702.0}, {-701.0, -700.0}}, {0.6, 0.6}},  // far below exp's range: scaled per step
    };
    for (const Case& c : cases) {
        ScoreMatrix got = statePosteriors(c.scores, c.stay);
        ScoreMatrix want = enumeratedPosteriors(c.scores, c.stay);
        if (c.scores[0][0] < -600) {
            ScoreMatrix shifted = c.scores;
            for (auto& row : shifted)
                for (double& v : row) v += 700.0;
            want = enumeratedPosteriors(shifted, c.stay);
        }
        ASSERT_EQ(got.size(), want.size());
        for (size_t t = 0; t < got.size(); ++t)
            for (size_t s = 0; s < got[t].size(); ++s) EXPECT_NEAR(got[t][s], want[t][s], 1e-12) << t << " " << s;
    }
}

}  // namespace
