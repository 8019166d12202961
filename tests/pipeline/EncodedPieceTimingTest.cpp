// A piece and MP3 encodings of it, analysed through the library's exports: the
// chords of the MP3 files come at the times of the WAVE's, as a player plays them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "tests/support/HostCommand.h"
#include "tests/support/EngineProcess.h"
#include "tests/support/TestFiles.h"
#include "tools/DemoPiece.h"
#include "tools/SequenceFormats.h"

namespace {

using testsupport::EngineApi;
using testsupport::ScratchDir;

// Needs lame on the host. Both MP3s are encoded from the same WAVE, and all three files are
// analysed in one fresh engine. Chord names must then match item for item, with each time within
// 0.002 seconds of the WAVE's.
TEST(EncodedPieceTiming, MpegChordsComeWithinTwoMillisecondsOfTheWave) {
    ScratchDir dir;
    tool::PieceSpec spec;
    spec.chords = {"C", "G", "a", "F", "d", "G", "e", "a"};
    const tool::Piece piece = tool::synthesisePiece(spec);
    const std::string wav = dir.file("piece.wav");
    ASSERT_TRUE(tool::writeWavFile(wav, piece.samples, piece.rate, piece.channels));
    // Variable and constant rate, each headed by the encoder's information frame.
    const std::vector<std::pair<std::string, std::string>> encodings = {{"vbr.mp3", "-V 2"}, {"cbr.mp3", "-b 192"}};
    // ASSERT stops the test at the first encoder failure and prints the command that failed.
    for (const auto& [name, options] : encodings) {
        const std::string command = "lame --quiet " + options + " '" + wav + "' '" + dir.file(name) + "'";
        ASSERT_TRUE(testsupport::runHostCommand(command)) << command;
    }

    // For each file this writes a result-code line and then a sequence line, the WAVE first and
    // then the encodings in list order. The parsing loop below reads them back in that same order,
    // so the two must stay in step.
    std::string out = testsupport::runInFreshEngine(dir.path(), [&](const EngineApi& api) {
        std::ostringstream s;
        s << api.process(wav.c_str()) << "\n" << api.getSequence(wav.c_str()) << "\n";
        for (const auto& encoding : encodings) {
            const std::string path = dir.file(encoding.first);
            s << api.process(path.c_str()) << "\n" << api.getSequence(path.c_str()) << "\n";
        }
        return s.str();
    });
    std::istringstream in(out);
    std::vector<std::vector<tool::ChordItem>> sequences;
    for (size_t i = 0; i < 1 + encodings.size(); ++i) {
        int result = 99;
        std::string text;
        in >> result;
        // Skips the newline after the number, so getline reads the sequence line rather than the
        // empty rest of the code line.
        in.ignore();
        std::getline(in, text);
        ASSERT_EQ(result, 0) << out;
        auto items = tool::parseSequence(text);
        // There must be at least one item per chord of the spec before any comparison is made.
        ASSERT_TRUE(items && items->size() >= spec.chords.size()) << text;
        sequences.push_back(*items);
    }

    // sequences[0] is the WAVE, and sequences[e + 1] belongs to encodings[e].
    const auto& reference = sequences[0];
    for (size_t e = 0; e < encodings.size(); ++e) {
        const auto& items = sequences[e + 1];
        ASSERT_EQ(items.size(), reference.size()) << encodings[e].first;
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].name, reference[i].name) << encodings[e].first << " item " << i;
            EXPECT_NEAR(items[i].time, reference[i].time, 0.002) << encodings[e].first << " item " << i;
        }
    }
}

}  // namespace
