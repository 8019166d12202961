// "kalderin --extended": usage errors, and the three outputs of a generated piece.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/TestFiles.h"
#include "tests/support/posix/CommandOutput.h"
#include "tools/DemoPiece.h"

namespace {

// Exit code and standard output of the tool with `arguments`.
std::pair<int, std::string> run(const std::string& arguments) {
    const testsupport::CommandOutput r = testsupport::runCommand(testsupport::toolCommand(arguments) + " 2>/dev/null");
    return {r.exitCode, r.output};
}

TEST(ExtendedCommand, UsageErrors) {
    const char* cases[] = {
        "--extended",                                 // no file
        "--extended --transpose 1 --capo 2 a.wav",    // both
        "--extended --transpose 12 a.wav",            // out of range
        "--extended --capo -1 a.wav",
        "--extended --vocabulary jazz a.wav",
        "--extended --format text a.wav",
        "--extended --format lab -o x.mid a.wav",     // -o only for MIDI
        "--extended --format midi -o x.mid a.wav b.wav",
        "--extended --transpose",
    };
    for (const char* c : cases) EXPECT_EQ(run(c).first, 2) << c;
}

TEST(ExtendedCommand, OutputsOfAPiece) {
    testsupport::ScratchDir dir;
    tool::PieceSpec spec;
    spec.chords = {"C", "a", "F", "G", "C", "a", "F", "G"};
    tool::Piece piece = tool::synthesisePiece(spec);
    const std::string wav = dir.file("piece.wav");
    ASSERT_TRUE(tool::writeWavFile(wav, piece.samples, piece.rate, piece.channels));

    auto [code, lab] = run("--extended --format lab --capo 2 \"" + wav + "\"");
    EXPECT_EQ(code, 0);
    // Sounding C, A minor, F, G with a capo on fret 2 are played as A#, G minor, D#, F shapes.
    EXPECT_NE(lab.find(" A#:maj\n"), std::string::npos) << lab;
    EXPECT_NE(lab.find(" G:min\n"), std::string::npos) << lab;
    EXPECT_NE(lab.find(" D#:maj\n"), std::string::npos) << lab;

    auto [jsonCode, json] = run("--extended --vocabulary sevenths \"" + wav + "\" \"" + dir.file("missing.wav") + "\"");
    EXPECT_EQ(jsonCode, 1);  // the missing file fails, the other is still reported
    EXPECT_EQ(json.rfind("[{\"file\": ", 0), 0u) << json;
    for (const char* field : {"\"key\": \"C:maj\"", "\"meter\": 4", "\"meter_spec\": 4", "\"downbeats\": [",
                              "\"confidence\": ", "\"error\": "})
        EXPECT_NE(json.find(field), std::string::npos) << field;

    const std::string mid = dir.file("piece.mid");
    EXPECT_EQ(run("--extended --format midi -o \"" + mid + "\" \"" + wav + "\"").first, 0);
    const std::string bytes = testsupport::readFile(mid);
    EXPECT_EQ(bytes.substr(0, 4), "MThd");
    EXPECT_NE(bytes.find("MTrk"), std::string::npos);
}

}  // namespace
