// The chord texts of a fixed set of pieces, analysed through the exports, must stay
// exactly as saved in golden/. Any change to how fast the analysis runs must leave
// every text identical to the last byte.
//
// To save the texts a version gives, run this test with KALDERIN_GOLDEN_WRITE_DIR set
// to a directory: the texts are written there instead of compared.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "tests/pipeline/GoldenPieces.h"
#include "tests/support/EngineProcess.h"
#include "tests/support/TestFiles.h"

#ifndef KALDERIN_GOLDEN_DIR
#error "KALDERIN_GOLDEN_DIR must name the folder of the golden texts"
#endif

namespace {

using goldentexts::GoldenPiece;

std::string goldenPath(const std::string& dir, const GoldenPiece& piece) { return dir + "/" + piece.name + ".txt"; }

class GoldenTexts : public ::testing::TestWithParam<GoldenPiece> {};

TEST_P(GoldenTexts, ChordTextIsUnchanged) {
    const GoldenPiece& piece = GetParam();
    testsupport::ScratchDir dir;
    const std::string audio = dir.file(piece.name);
    std::string why;
    if (!goldentexts::writeGoldenPiece(piece, audio, dir.path(), why)) GTEST_SKIP() << why;
    std::filesystem::create_directory(dir.file("tmp"));

    const std::string out = testsupport::runInFreshEngine(dir.file("tmp"), [&](const testsupport::EngineApi& api) {
        std::ostringstream s;
        s << api.process(audio.c_str()) << "\n" << api.getSequence(audio.c_str()) << "\n";
        return s.str();
    });
    const size_t cut = out.find('\n');
    ASSERT_NE(cut, std::string::npos) << out;
    ASSERT_EQ(out.substr(0, cut), "0") << out;
    const std::string text = out.substr(cut + 1);
    ASSERT_GT(text.size(), 1u);

    if (const char* writeDir = std::getenv("KALDERIN_GOLDEN_WRITE_DIR"); writeDir && *writeDir) {
        testsupport::writeFile(goldenPath(writeDir, piece), text);
        std::printf("wrote %s\n", goldenPath(writeDir, piece).c_str());
        return;
    }
#if defined(_WIN32)
    const std::string expected = goldenPath(std::string("Z:") + KALDERIN_GOLDEN_DIR, piece);  // Wine maps Z: to /
#else
    const std::string expected = goldenPath(KALDERIN_GOLDEN_DIR, piece);
#endif
    ASSERT_TRUE(std::filesystem::exists(expected)) << "no golden text " << expected;
    EXPECT_EQ(text, testsupport::readFile(expected)) << piece.name;
}

std::string testName(const ::testing::TestParamInfo<GoldenPiece>& info) {
    std::string name;
    for (char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Pieces, GoldenTexts, ::testing::ValuesIn(goldentexts::goldenPieces()), testName);

}  // namespace
