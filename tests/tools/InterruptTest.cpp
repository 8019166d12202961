// Ctrl-C in the command-line host: the run stops with status 130, what was analysed
// before it is still printed, and a cancelled render leaves no file behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestFiles.h"
#include "tests/support/posix/ToolProcess.h"
#include "tools/DemoPiece.h"

namespace {

using namespace std::chrono_literals;

// Polls the condition every 5 ms and returns false once the limit has passed. The condition is
// checked at least once.
template <class Condition>
bool waitFor(Condition condition, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// A piece of `repeats` times the default chord list, small enough to write quickly.
std::string writePiece(const testsupport::ScratchDir& dir, const std::string& name, int repeats) {
    tool::PieceSpec spec;
    spec.rate = 22050;
    spec.channels = 1;
    std::vector<std::string> chords;
    // The default chord list is appended `repeats` times, so 10 gives a piece ten times as long as
    // 1.
    for (int r = 0; r < repeats; ++r) chords.insert(chords.end(), spec.chords.begin(), spec.chords.end());
    spec.chords = chords;
    tool::Piece piece = tool::synthesisePiece(spec);
    const std::string path = dir.file(name);
    // EXPECT is used because ASSERT cannot be used in a function that returns a value. The path is
    // returned even if writing failed.
    EXPECT_TRUE(tool::writeWavFile(path, piece.samples, piece.rate, piece.channels));
    return path;
}

TEST(ToolInterrupt, StopsTheRunAndStillPrintsWhatWasAnalysed) {
    testsupport::ScratchDir dir;
    std::filesystem::create_directory(dir.file("tmp"));
    const std::string shortPiece = writePiece(dir, "short.wav", 1);
    const std::string longPiece = writePiece(dir, "long.wav", 10);
    const std::string more = writePiece(dir, "more.wav", 1);
    // The inputs are short, long, more, in that order. The interrupt should arrive during the long
    // analysis, so only short is printed and more never appears.
    testsupport::ToolProcess tool(dir.file("tmp"), dir.file("stdout.txt"), dir.file("stderr.txt"), {"--format", "json", shortPiece, longPiece, more});
    // The first result's cache text shows the long analysis has begun (or is about to).
    const std::string cached = dir.file("tmp") + "/kalderin-" + std::to_string(geteuid()) + "/short.txt";
    // Waiting for catchesInterrupt as well makes sure the tool's handler is installed, so SIGINT
    // yields status 130 instead of killing the tool outright.
    ASSERT_TRUE(waitFor([&] { return tool.catchesInterrupt() && std::filesystem::exists(cached); }, 60s));
    tool.interrupt();
    ASSERT_EQ(tool.wait(120s), 130) << tool.err();
    const std::string out = tool.out();
    // The JSON array has still been opened, even though the run was cut short.
    EXPECT_EQ(out.front(), '[') << out;
    EXPECT_NE(out.find("short.wav"), std::string::npos) << out;
    EXPECT_EQ(out.find("more.wav"), std::string::npos) << out;
    EXPECT_NE(tool.err().find("cancelled"), std::string::npos) << tool.err();
}

TEST(ToolInterrupt, CancelledRenderWritesNoFile) {
    testsupport::ScratchDir dir;
    std::filesystem::create_directory(dir.file("tmp"));
    const std::string longPiece = writePiece(dir, "long.wav", 10);
    const std::string output = dir.file("mix.wav");
    testsupport::ToolProcess tool(dir.file("tmp"), dir.file("stdout.txt"), dir.file("stderr.txt"), {"render", longPiece, "-o", output});
    ASSERT_TRUE(waitFor([&] { return tool.catchesInterrupt(); }, 60s));
    tool.interrupt();
    ASSERT_EQ(tool.wait(120s), 130) << tool.err();
    EXPECT_NE(tool.err().find("cancelled"), std::string::npos) << tool.err();
    // After a cancel, the render must not leave even a partial output file.
    EXPECT_FALSE(std::filesystem::exists(output));
}

}  // namespace
