// Progress through a whole analysis: the total, each stage's weight and the counter
// at every cancel check, recorded while the driver runs on a synthesised piece.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "api/ProgressState.h"
#include "api/FileRef.h"
#include "audio/WaveSource.h"
#include "pipeline/Pipeline.h"
#include "tests/support/TestFiles.h"
#include "tools/DemoPiece.h"

namespace {

using namespace kalderin;

struct Check {
    int32_t total, weight, counter;
};

std::vector<Check>& checks() {
    static std::vector<Check> v;
    return v;
}

void recordCheck() {
    ProgressState& e = progress();
    checks().push_back({e.progressTotal.load(), e.stageWeight.load(), e.progressCounter.load()});
}

class PipelineProgress : public ::testing::Test {
protected:
    void SetUp() override {
        savedCheck_ = progress().cancelCheck;
        progress().cancelCheck = recordCheck;
        progress().cancelRequested = 0;
        progress().progressCounter = 0;
        checks().clear();
    }
    void TearDown() override {
        progress().cancelCheck = savedCheck_;
        progress().progressCounter = 0;
    }

private:
    void (*savedCheck_)() = nullptr;
};

// The front end's two loops (500 Hz frames, then pitch-curve linking over the same frames)
// at weight 50 each; the onset pass at weight 100, one check per 2 ms hop, its counter set
// from the position reached; then bar and chord transcription at weight 100, each ending
// exactly one weight further on. The total is the sum of all five moves: 400.
TEST_F(PipelineProgress, TotalWeightsAndTheCounterAtEveryStageChange) {
    testsupport::ScratchDir dir;
    tool::PieceSpec spec;
    spec.rate = 22050;
    spec.channels = 1;
    spec.chords = {"C", "a", "F", "G", "C", "a", "F", "G"};
    tool::Piece piece = tool::synthesisePiece(spec);
    const std::string path = dir.file("progress.wav");
    ASSERT_TRUE(tool::writeWavFile(path, piece.samples, piece.rate, piece.channels));

    TPtr<WaveSource> source = makeT<WaveSource>(0);
    ASSERT_EQ(source->open(makeT<FileRef>(path)), 0);
    const int64_t length = source->length();
    TPtr<GeneralAnalysis> general;
    TPtr<PitchCurveSet> curves;
    TPtr<NoteTrack> result;
    std::vector<double> tempi;
    ASSERT_NO_THROW(runPipeline(1, source, 0, static_cast<int32_t>(length), path, general, curves, result, tempi));

    const std::vector<Check>& seen = checks();
    for (const Check& c : seen) ASSERT_EQ(c.total, 400);

    // Front end: frames = ceil(500 length / 22050) / 10 + 1, for each of its two loops.
    const int64_t frames = (length * 500 + 22049) / 22050 / 10 + 1;
    // Onset pass: hops k with 44 k < length + 64 * 44.
    const int64_t span = length + 64 * 44, hops = (span + 43) / 44;
    ASSERT_GT(seen.size(), static_cast<size_t>(2 * frames + hops));
    size_t at = 0;
    for (int loop = 0; loop < 2; ++loop)
        for (int64_t j = 1; j <= frames; ++j, ++at) {
            ASSERT_EQ(seen[at].weight, 50) << "check " << at;
            ASSERT_EQ(seen[at].counter, 50 * loop + 50 * j / frames) << "check " << at;
        }
    EXPECT_EQ(seen[at - 1].counter, 100);
    for (int64_t k = 0; k < hops; ++k, ++at) {
        ASSERT_EQ(seen[at].weight, 100) << "check " << at;
        ASSERT_EQ(seen[at].counter, 100 + 100 * (k * 44 + 1) / span) << "check " << at;
    }
    const int32_t beatsEnd = seen[at - 1].counter;
    EXPECT_GE(beatsEnd, 199);

    // Bars, then chords: weight 100, the counter climbing to exactly 100 and 200 past the
    // beats, and passing through the first on the way.
    bool barsEnded = false;
    for (size_t i = at; i < seen.size(); ++i) {
        ASSERT_EQ(seen[i].weight, 100) << "check " << i;
        ASSERT_GE(seen[i].counter, seen[i - 1].counter) << "check " << i;
        barsEnded = barsEnded || seen[i].counter == beatsEnd + 100;
    }
    EXPECT_TRUE(barsEnded);
    EXPECT_EQ(seen.back().counter, beatsEnd + 200);
    EXPECT_EQ(progress().stageWeight.load(), 100);
}

}  // namespace
