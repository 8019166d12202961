// Compressed WAVE files analysed whole through the library's exports, every
// pass and seek of the analysis included: each gives the chords of the same
// audio decoded to plain PCM by an independent decoder (sox).
#include <gtest/gtest.h>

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

struct CodecCase {
    const char* name;
    const char* soxOptions;  // the encoding, with the rate and channels it needs
};
void PrintTo(const CodecCase& c, std::ostream* os) { *os << c.name; }

class CompressedWaveAnalysis : public ::testing::TestWithParam<CodecCase> {
protected:
    static void SetUpTestSuite() {
        dir_ = new ScratchDir();
        tool::PieceSpec spec;
        spec.chords = {"C", "a", "F", "G", "e", "a", "d", "G"};
        const tool::Piece piece = tool::synthesisePiece(spec);
        piece_ = new std::string(dir_->file("piece.wav"));
        ASSERT_TRUE(tool::writeWavFile(*piece_, piece.samples, piece.rate, piece.channels));
    }
    static void TearDownTestSuite() {
        delete piece_;
        delete dir_;
    }
    static ScratchDir* dir_;
    static std::string* piece_;
};
ScratchDir* CompressedWaveAnalysis::dir_ = nullptr;
std::string* CompressedWaveAnalysis::piece_ = nullptr;

// Result code and chord sequence of each file, analysed in one engine.
std::vector<std::pair<int, std::string>> analyse(const std::string& tmpdir, const std::vector<std::string>& files) {
    const std::string out = testsupport::runInFreshEngine(tmpdir, [&](const EngineApi& api) {
        std::ostringstream s;
        for (const auto& f : files) s << api.process(f.c_str()) << "\n" << api.getSequence(f.c_str()) << "\n";
        return s.str();
    });
    std::istringstream in(out);
    std::vector<std::pair<int, std::string>> results;
    for (size_t i = 0; i < files.size(); ++i) {
        int code = 99;
        std::string text;
        in >> code;
        in.ignore();
        std::getline(in, text);
        results.emplace_back(code, text);
    }
    return results;
}

TEST_P(CompressedWaveAnalysis, GivesTheChordsOfItsPcmDecode) {
    const CodecCase& c = GetParam();
    ScratchDir work;
    const std::string coded = work.file("coded.wav");
    const std::string pcm = work.file("decoded.wav");
    ASSERT_TRUE(testsupport::runHostCommand("sox '" + *piece_ + "' " + c.soxOptions + " '" + coded + "'"));
    ASSERT_TRUE(testsupport::runHostCommand("sox '" + coded + "' -e signed-integer -b 16 '" + pcm + "'"));

    const auto results = analyse(work.path(), {coded, pcm});
    ASSERT_EQ(results[1].first, 0) << results[1].second;
    ASSERT_EQ(results[0].first, 0) << c.name;
    const auto got = tool::parseSequence(results[0].second);
    const auto want = tool::parseSequence(results[1].second);
    ASSERT_TRUE(got && want) << results[0].second;
    ASSERT_GE(want->size(), 8u) << results[1].second;
    // Another platform's decoder may differ from sox's in the last bits, so the
    // times get a little room; the chords themselves must agree.
    ASSERT_EQ(got->size(), want->size()) << results[0].second << "\n" << results[1].second;
    for (size_t i = 0; i < got->size(); ++i) {
        EXPECT_EQ((*got)[i].name, (*want)[i].name) << "item " << i;
        EXPECT_NEAR((*got)[i].time, (*want)[i].time, 0.005) << "item " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, CompressedWaveAnalysis,
    ::testing::Values(CodecCase{"ImaAdpcm", "-e ima-adpcm"}, CodecCase{"MsAdpcm", "-e ms-adpcm"},
                      CodecCase{"ALaw", "-r 22050 -e a-law"}, CodecCase{"MuLaw", "-r 8000 -c 1 -e u-law"},
                      CodecCase{"Gsm", "-r 8000 -c 1 -e gsm-full-rate"}
#ifndef _WIN32
                      // Windows has no compression-manager codec for float WAVE.
                      , CodecCase{"Float", "-e floating-point -b 32"}
#endif
                      ),
    [](const ::testing::TestParamInfo<CodecCase>& info) { return std::string(info.param.name); });

}  // namespace
