// A piece on a simulated audio CD analyses to the same chord sequence as the same
// audio in a WAVE file, through the engine's processing path.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "api/Engine.h"
#include "api/EngineState.h"
#include "tests/support/SimulatedCdDrive.h"
#include "tests/support/TestFiles.h"
#include "tools/DemoPiece.h"

namespace {

using testsupport::SimulatedCdScope;
using testsupport::SimulatedDisc;
using testsupport::SimulatedDriveSystem;

// The engine's state pointed at a scratch directory for the test, put back afterwards.
class EngineInScratch {
public:
    explicit EngineInScratch(const std::string& dir) {
        kalderin::EngineState& e = kalderin::engine();
        saved_ = {e.resultIndex.entries, e.indexFilePath, e.engineTempDir, e.tempFileDir};
        e.resultIndex.entries.clear();
        e.engineTempDir = dir;
        e.tempFileDir = dir;
        e.indexFilePath = dir + "/" + kalderin::kIndexFileName;
    }
    ~EngineInScratch() {
        kalderin::EngineState& e = kalderin::engine();
        e.resultIndex.entries = saved_.entries;
        e.indexFilePath = saved_.index;
        e.engineTempDir = saved_.temp;
        e.tempFileDir = saved_.files;
    }

private:
    struct {
        std::map<std::string, std::string> entries;
        std::string index, temp, files;
    } saved_;
};

TEST(CdTrackAnalysis, TrackOnTheDiscGivesTheSameChordsAsItsWaveFile) {
    testsupport::ScratchDir dir;
    const std::string temp = dir.file("temp");
    ASSERT_TRUE(std::filesystem::create_directory(temp));
    EngineInScratch engineState(temp);

    tool::PieceSpec spec;
    spec.rate = 44100;
    spec.channels = 2;
    spec.chords = {"C", "G", "a", "F", "d", "G", "C", "e"};
    tool::Piece piece = tool::synthesisePiece(spec);
    // Whole sectors of 588 frames, so that file and disc hold the very same samples.
    piece.samples.resize((piece.samples.size() / 2 + 587) / 588 * 588 * 2, 0);
    const std::string wave = dir.file("piece.wav");
    testsupport::writeWav16(wave, piece.samples, 44100, 2);

    auto system = std::make_shared<SimulatedDriveSystem>();
    system->add("sim0", 3, {0, 0, 0, 0}, SimulatedDisc().audio(testsupport::sine(110.0, 3.0, 44100, 3000)).audio(piece.samples));
    SimulatedCdScope scope(system);
    const std::string track = dir.file("Track02.cda");
    testsupport::writeFile(track, testsupport::trackReference(2));

    ASSERT_EQ(kalderin::processFile(wave), 0);
    const std::string fromFile = kalderin::getSequence(wave);
    ASSERT_EQ(kalderin::processFile(track), 0);
    const std::string fromDisc = kalderin::getSequence(track);
    EXPECT_FALSE(fromFile.empty());
    EXPECT_EQ(fromDisc, fromFile);
}

}  // namespace
