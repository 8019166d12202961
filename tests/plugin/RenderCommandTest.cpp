// `kalderin render` run as a program: its usage errors, its failures, and a rendered file
// that keeps the input's shape and carries the chord over the quartered input.
#include <gtest/gtest.h>
#include "tests/support/posix/CommandOutput.h"

#include <filesystem>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/plugin/SpectrumProbe.h"
#include "tests/support/TestFiles.h"

namespace vantor {
namespace {

// Exit status and combined output of one tool run.
struct ToolRun {
    int exitCode;
    std::string output;  // stdout and stderr together
};

// 2>&1 merges stderr into the captured output, so the usage and failure messages can be searched.
ToolRun runTool(const std::string& arguments) {
    const testsupport::CommandOutput r = testsupport::runCommand(testsupport::toolCommand("render " + arguments) + " 2>&1");
    return ToolRun{r.exitCode, r.output};
}

struct Wav {
    int rate = 0;
    int channels = 0;
    std::vector<int16_t> samples;
};

// Assembles `bytes` bytes little-endian starting at `at`. Each char goes through uint8_t first so
// bytes at or above 0x80 do not sign-extend. For example, "\x34\x12" gives 0x1234.
uint32_t le(const std::string& s, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(s[at + static_cast<size_t>(i)])) << (8 * i);
    return v;
}

// Reads the canonical 44-byte-header PCM file the tool writes.
Wav readWav(const std::string& path) {
    const std::string s = testsupport::readFile(path);
    Wav w;
    // On any header mismatch the result has rate 0, channels 0 and no samples, so the later checks
    // fail instead of reading garbage.
    if (s.size() < 44 || s.compare(0, 4, "RIFF") != 0 || s.compare(8, 8, "WAVEfmt ") != 0 || s.compare(36, 4, "data") != 0)
        return w;
    w.channels = static_cast<int>(le(s, 22, 2));
    w.rate = static_cast<int>(le(s, 24, 4));
    const uint32_t bytes = le(s, 40, 4);
    // The file must be 16-bit, the data must fill it exactly after the 44-byte header, and the
    // RIFF size must equal data plus 36. For example, 4 data bytes means a 48-byte file and a RIFF
    // field of 40.
    if (le(s, 34, 2) != 16 || bytes + 44 != s.size() || le(s, 4, 4) != bytes + 36) return w;
    for (size_t i = 44; i + 1 < s.size(); i += 2) w.samples.push_back(static_cast<int16_t>(le(s, i, 2)));
    return w;
}

class RenderCommand : public ::testing::Test {
protected:
    // Each test gets a fresh scratch directory for its input and output files.
    testsupport::ScratchDir dir;
};

// A usage error must exit with 2 and print a message containing the listed text. The -1 case only
// checks the message's common prefix.
TEST_F(RenderCommand, UsageErrorsExitWithTwoAndSayWhy) {
    const struct {
        std::string arguments;
        std::string message;
    } cases[] = {
        {"", "no input file given"},
        {"in.wav", "no output file given"},
        {"in.wav -o out.wav --patch 3", "--patch must be 0, 1 or 2"},
        {"in.wav -o out.wav --volume 101", "--volume must be a whole number from 0 to 100"},
        {"in.wav -o out.wav --volume -1", "--volume must be"},
        {"in.wav -o out.wav --speed 2", "unknown option --speed"},
        {"in.wav -o", "-o needs a value"},
    };
    for (const auto& c : cases) {
        const ToolRun run = runTool(c.arguments);
        EXPECT_EQ(run.exitCode, 2) << c.arguments;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << ": " << run.output;
    }
}

// Input that cannot be decoded exits with 1, distinct from the usage code 2.
TEST_F(RenderCommand, UndecodableInputFailsWithOne) {
    testsupport::writeFile(dir.file("bad.wav"), "not audio at all");
    const ToolRun run = runTool(dir.file("bad.wav") + " -o " + dir.file("out.wav") + " --sequence '{0, a}'");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("cannot decode"), std::string::npos) << run.output;
}

TEST_F(RenderCommand, UnwritableOutputFailsWithOne) {
    testsupport::writeWav16(dir.file("in.wav"), testsupport::sine(110.0, 0.2, 22050, 3000.0), 22050, 1);
    // The parent directory "missing" is never created, so opening the output fails.
    const ToolRun run = runTool(dir.file("in.wav") + " -o " + dir.file("missing/out.wav") + " --sequence '{0, a}'");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("cannot write"), std::string::npos) << run.output;
}

// The right channel is the negated left one, so a channel mix-up would show in the quarter check.
TEST_F(RenderCommand, RendersAtTheInputsRateAndChannelsWithTheChordOverTheQuarteredInput) {
    const int rate = 22050;
    const std::vector<int16_t> mono = testsupport::sine(110.0, 1.5, rate, 8000.0);
    std::vector<int16_t> stereo;
    for (int16_t v : mono) {
        stereo.push_back(v);
        stereo.push_back(static_cast<int16_t>(-v));
    }
    testsupport::writeWav16(dir.file("in.wav"), stereo, rate, 2);
    const ToolRun run =
        runTool(dir.file("in.wav") + " -o " + dir.file("out.wav") + " --patch 2 --volume 80 --sequence '{0.5, a}'");
    ASSERT_EQ(run.exitCode, 0) << run.output;

    const Wav out = readWav(dir.file("out.wav"));
    EXPECT_EQ(out.rate, rate);
    EXPECT_EQ(out.channels, 2);
    ASSERT_EQ(out.samples.size(), stereo.size());
    // Before the chord, only the quarter level; 576-frame blocks, so the chord starts with
    // the first block that begins after 0.5 s.
    for (size_t i = 0; i < 2 * static_cast<size_t>(0.5 * rate); ++i) ASSERT_EQ(out.samples[i], stereo[i] / 4) << i;
    std::vector<double> left;
    for (size_t i = 0; i < out.samples.size(); i += 2) left.push_back(out.samples[i]);
    // The window runs from frame 13230 to 30870, inside the 33075 frames of input and after the
    // chord has started.
    const auto from = static_cast<size_t>(0.6 * rate);
    const auto length = static_cast<size_t>(0.8 * rate);
    const double a = test::toneLevel(left, rate, from, length, 440.0);
    const double e = test::toneLevel(left, rate, from, length, 659.2551);
    // 587.33 Hz lies outside the A-minor chord, so it serves as the reference level for an absent
    // tone.
    const double offChord = test::toneLevel(left, rate, from, length, 587.3295);
    // A factor of 30 in magnitude is about 29.5 dB above the off-chord level.
    EXPECT_GT(a, 30.0 * offChord);
    EXPECT_GT(e, 30.0 * offChord);
}

}  // namespace
}  // namespace vantor
