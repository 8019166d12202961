// The extended analysis of a generated piece, and the pipeline's result unchanged by
// the observer that lends it the intermediates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "api/Engine.h"
#include "extended/ExtendedFileAnalysis.h"
#include "extended/MidiFileWriter.h"
#include "pipeline/AnalyseFile.h"
#include "tests/support/TestFiles.h"
#include "tools/DemoPiece.h"

namespace {

using namespace kalderin::extended;

// The piece is synthesised and written once per suite. Its bar starts, in seconds, are kept for
// every test.
class ExtendedPiece : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new testsupport::ScratchDir;
        tool::Piece piece = tool::synthesisePiece(spec_);
        path_ = dir_->file("piece.wav");
        ASSERT_TRUE(tool::writeWavFile(path_, piece.samples, piece.rate, piece.channels));
        barStarts_ = piece.barStarts;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // An upper-case first letter means major and lower case minor; any second character is kept,
    // so "a" gives "A:min". The name must not be empty.
    static std::string harte(const std::string& engineName) {
        std::string root(1, static_cast<char>(std::toupper(static_cast<unsigned char>(engineName[0]))));
        if (engineName.size() > 1) root += engineName[1];
        return root + (std::islower(static_cast<unsigned char>(engineName[0])) ? ":min" : ":maj");
    }
    // Intervals are half-open, so a time on a boundary belongs to the later chord; "" means no
    // chord covers it.
    static std::string labelAt(const ExtendedResult& r, double time) {
        for (const ExtendedChord& c : r.chords)
            if (c.start <= time && time < c.end) return c.label;
        return "";
    }

    static inline testsupport::ScratchDir* dir_ = nullptr;
    static inline std::string path_;
    static inline tool::PieceSpec spec_;
    static inline std::vector<double> barStarts_;
};

TEST_F(ExtendedPiece, ObserverLeavesTheResultAloneAndSeesTheBarStage) {
    kalderin::AnalysisOutcome plain = kalderin::analyseFile(kalderin::analysisKey(path_));
    IntermediatesKeeper keeper;
    kalderin::AnalysisOutcome observed = kalderin::analyseFile(kalderin::analysisKey(path_), &keeper);
    ASSERT_TRUE(plain.result && observed.result);
    // Passing the keeper must change neither the beat map nor the chords.
    EXPECT_EQ(plain.result->beatMap(), observed.result->beatMap());
    EXPECT_EQ(plain.result->chords, observed.result->chords);

    ASSERT_TRUE(keeper.kept);
    const kalderin::BarStageIntermediates& in = *keeper.kept;
    // One entry per beat (0.5 s) before bars were written, one spectrum frame per tick.
    std::vector<int32_t> lengths;
    for (const kalderin::BeatMapEntry& e : in.beatGrid) {
        EXPECT_EQ(e.count, 1);
        lengths.push_back(e.length);
    }
    ASSERT_GE(lengths.size(), spec_.chords.size() * 4);
    // The median ignores a few odd entries, such as a short grid edge.
    std::nth_element(lengths.begin(), lengths.begin() + lengths.size() / 2, lengths.end());
    EXPECT_NEAR(lengths[lengths.size() / 2], 11025, 110);
    ASSERT_TRUE(in.beatSpectra);
    EXPECT_GE(in.beatSpectra->frames.size(), spec_.chords.size() * 4);
    ASSERT_TRUE(in.beatSpectraUnsubtracted);
    EXPECT_GE(in.beatSpectraUnsubtracted->frames.size(), in.beatSpectra->frames.size());
    EXPECT_TRUE(std::is_sorted(in.barStarts.begin(), in.barStarts.end()));
    EXPECT_GE(in.barStarts.size(), spec_.chords.size());
    ASSERT_TRUE(in.intensity);
    EXPECT_FALSE(in.intensity->values.empty());
    // The analysed length runs from the last bar start plus 2 s and the tail, times 22050,
    // rounded.
    EXPECT_EQ(in.analysedLength, static_cast<int32_t>(std::lround((barStarts_.back() + 2.0 + spec_.tailSeconds) * 22050)));
}

TEST_F(ExtendedPiece, ChordsKeyMeterAndDownbeats) {
    ExtendedOptions options;
    ExtendedFileOutcome o = analyseFileExtended(kalderin::analysisKey(path_), options);
    ASSERT_EQ(o.openResult, 0);
    ASSERT_TRUE(o.result);
    const ExtendedResult& r = *o.result;
    EXPECT_EQ(r.key, "C:maj");
    EXPECT_EQ(r.meter, 4);
    int right = 0;
    for (size_t b = 0; b < spec_.chords.size(); ++b)
        right += labelAt(r, barStarts_[b] + 1.0) == harte(spec_.chords[b]);
    EXPECT_EQ(right, static_cast<int>(spec_.chords.size()));
    // At 0.1 s, before the first bar, no chord should sound.
    EXPECT_EQ(labelAt(r, 0.1), "N");
    int matched = 0;
    for (double start : barStarts_)
        for (double d : r.downbeats) matched += std::abs(d - start) < 0.07;
    EXPECT_EQ(matched, static_cast<int>(barStarts_.size()));
    for (const ExtendedChord& c : r.chords) {
        EXPECT_GE(c.confidence, 0.0);
        EXPECT_LE(c.confidence, 1.0 + 1e-12);
        EXPECT_LT(c.start, c.end);
    }
    // The last chord must reach the end of the analysed audio.
    EXPECT_NEAR(r.chords.back().end, r.duration, 1e-9);

    // Up a whole tone: every label moves, the timing does not.
    options.transpose = 2;
    options.vocabulary = Vocabulary::Sevenths;
    ExtendedFileOutcome up = analyseFileExtended(kalderin::analysisKey(path_), options);
    ASSERT_TRUE(up.result);
    EXPECT_EQ(up.result->key, "D:maj");
    // With sevenths the label may carry a suffix, so only the first five characters are compared:
    // C major becomes D major and A minor becomes B minor.
    EXPECT_EQ(labelAt(*up.result, barStarts_[0] + 1.0).substr(0, 5), "D:maj");
    EXPECT_EQ(labelAt(*up.result, barStarts_[2] + 1.0).substr(0, 5), "B:min");

    const std::vector<uint8_t> midi = midiFileBytes(r);
    // A standard MIDI file starts with a 14-byte header chunk and an 8-byte track header, so
    // anything longer holds track data.
    ASSERT_GT(midi.size(), 22u);
    EXPECT_EQ(std::string(midi.begin(), midi.begin() + 4), "MThd");
}

TEST(ExtendedFile, UnreadableFileGivesNoResult) {
    testsupport::ScratchDir dir;
    ExtendedFileOutcome o = analyseFileExtended(kalderin::analysisKey(dir.file("missing.wav")), ExtendedOptions{});
    // A missing file must give a nonzero open result and no analysis.
    EXPECT_NE(o.openResult, 0);
    EXPECT_FALSE(o.result);
}

}  // namespace
