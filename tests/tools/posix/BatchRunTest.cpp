// The tool's batch mode: several files at once, each in a child process, gives the
// same texts as one file after the other, in input order; an interrupt or the tool's
// death leaves no child behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestFiles.h"
#include "tests/support/posix/ToolProcess.h"
#include "tools/DemoPiece.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ScratchDir;
using testsupport::ToolProcess;

// The default chords are cleared, so the piece is exactly `chords` repeated `repeats` times.
std::string writePiece(const std::string& path, const std::vector<std::string>& chords, int repeats) {
    tool::PieceSpec spec;
    spec.rate = 22050;
    spec.channels = 1;
    spec.chords.clear();
    for (int r = 0; r < repeats; ++r) spec.chords.insert(spec.chords.end(), chords.begin(), chords.end());
    const tool::Piece piece = tool::synthesisePiece(spec);
    EXPECT_TRUE(tool::writeWavFile(path, piece.samples, piece.rate, piece.channels));
    return path;
}

// The children of a process, from the kernel's list of them.
std::set<pid_t> childrenOf(pid_t pid) {
    std::set<pid_t> children;
    // Each task's children file lists only the children forked by that thread, so the main
    // thread's list alone can miss some.
    std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    for (pid_t child; list >> child;) children.insert(child);
    // Worker threads fork the children, so each thread's list counts.
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream more(task.path() / "children");
        for (pid_t child; more >> child;) children.insert(child);
    }
    return children;
}

// A process counts as alive if its stat line can be read and its state is not 'Z' (zombie). The
// state follows ") " after the command name. rfind finds the last ')' because the name itself may
// contain one.
bool alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// This is the same polling helper as before, but with a 10 ms period.
template <class Condition>
bool waitFor(Condition condition, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

class BatchRun : public ::testing::Test {
protected:
    void SetUp() override {
        const std::vector<std::vector<std::string>> progressions = {
            {"C", "F", "G", "C"}, {"a", "d", "E", "a"}, {"G", "C", "D", "G"}, {"F", "B", "C", "F"},
            {"d", "g", "A", "d"}, {"e", "a", "B", "e"}, {"D", "G", "A", "D"}, {"B", "E", "F#", "B"}};
        std::filesystem::create_directories(dir.file("lib/sub"));
        // Seven in the folder, one in a subfolder; names sort differently from their order of writing.
        for (size_t i = 0; i < progressions.size(); ++i) {
            // Index 3 goes to sub/piece. The others are named piece7, piece6, piece5, piece3,
            // piece2, piece1 and piece0, so they are written in descending name order.
            const std::string name = i == 3 ? "sub/piece" : "piece" + std::to_string(7 - i);
            files.push_back(writePiece(dir.file("lib/" + name + ".wav"), progressions[i], 2));
        }
        // This non-audio file must be skipped by the folder walk.
        testsupport::writeFile(dir.file("lib/notes.txt"), "not audio");
        // The sorted list is the order a folder walk should give: piece0 up to piece7, then
        // sub/piece.wav, since 'p' sorts before 's'.
        std::sort(files.begin(), files.end());
    }
    ScratchDir dir;
    std::vector<std::string> files;
};

TEST_F(BatchRun, TwoAtOnceOverAFolderGivesTheTextsOfOneByOneInInputOrder) {
    std::vector<std::string> oneByOne;
    // Each file is run alone with its own cache folder. The "path: " prefix matches how the batch
    // labels each file's text.
    for (size_t i = 0; i < files.size(); ++i) {
        ToolProcess single(dir.file("tmp-single"), dir.file("single.txt"), "", {files[i]});
        ASSERT_EQ(single.wait(), 0);
        oneByOne.push_back(files[i] + ": " + single.out());
    }
    // -j 2 runs two children at once, yet the texts must come out in input order, whichever child
    // finishes first.
    ToolProcess batch(dir.file("tmp-batch"), dir.file("batch.txt"), "", {"-j", "2", dir.file("lib")});
    ASSERT_EQ(batch.wait(), 0);
    std::string expected;
    for (const auto& line : oneByOne) expected += line;
    EXPECT_EQ(batch.out(), expected);

    // The same again comes from the cache, in the same order.
    ToolProcess again(dir.file("tmp-batch"), dir.file("again.txt"), "", {"-j2", dir.file("lib")});
    ASSERT_EQ(again.wait(), 0);
    EXPECT_EQ(again.out(), expected);
}

TEST_F(BatchRun, JsonLinesHaveOneObjectPerFile) {
    // Order is not checked here, only one object per file, so the file names are compared as a
    // multiset.
    ToolProcess batch(dir.file("tmp"), dir.file("out.txt"), "", {"-j", "3", "--format", "jsonl", dir.file("lib")});
    ASSERT_EQ(batch.wait(), 0);
    std::istringstream lines(batch.out());
    std::multiset<std::string> named;
    for (std::string line; std::getline(lines, line);) {
        ASSERT_EQ(line.front(), '{') << line;
        ASSERT_EQ(line.back(), '}') << line;
        EXPECT_NE(line.find("\"code\": 0"), std::string::npos) << line;
        // Adding 9 skips the length of `"file": "` to reach the start of the name.
        const size_t start = line.find("\"file\": \"") + 9;
        named.insert(line.substr(start, line.find('"', start) - start));
    }
    EXPECT_EQ(named, std::multiset<std::string>(files.begin(), files.end()));
}

TEST_F(BatchRun, AFailingFileIsReportedAndTheOthersStillPrinted) {
    const std::string broken = dir.file("broken.wav");
    // The file has a RIFF header followed by junk, so decoding fails.
    testsupport::writeFile(broken, "RIFF....WAVEjunk");
    ToolProcess batch(dir.file("tmp"), dir.file("out.txt"), "", {"-j", "2", files[0], broken, files[1]});
    // Status 1 reports the failure. The broken file still gets no line on stdout, and files[0] is
    // printed before files[1].
    EXPECT_EQ(batch.wait(), 1);
    const std::string out = batch.out();
    EXPECT_EQ(out.find(broken), std::string::npos) << out;
    EXPECT_LT(out.find(files[0] + ": {"), out.find(files[1] + ": {")) << out;
}

TEST_F(BatchRun, AnInterruptEndsTheChildrenAndPrintsWhatFinished) {
    // One short piece first, then long ones that are still running when the interrupt comes.
    const std::string shortPiece = files[0];
    std::vector<std::string> inputs{shortPiece};
    for (int i = 0; i < 3; ++i)
        inputs.push_back(writePiece(dir.file("long" + std::to_string(i) + ".wav"), {"C", "G", "a", "F"}, 40));
    ToolProcess batch(dir.file("tmp"), dir.file("out.txt"), "", {"-j", "2", inputs[0], inputs[1], inputs[2], inputs[3]});
    std::set<pid_t> children;
    // Two long ones running means the short one has finished.
    ASSERT_TRUE(waitFor([&] {
        // Every child ever seen is collected. Three distinct children with two running now means
        // the short piece's child has ended and both long children have started.
        for (pid_t c : childrenOf(batch.pid())) children.insert(c);
        return children.size() >= 3 && childrenOf(batch.pid()).size() == 2;
    }, 120s));
    kill(batch.pid(), SIGINT);
    EXPECT_EQ(batch.wait(120s), 130);
    // Every child seen, including ones that ended earlier, must be gone within 10 s. A zombie
    // counts as gone.
    for (pid_t child : children) EXPECT_TRUE(waitFor([&] { return !alive(child); }, 10s)) << child;
    const std::string out = batch.out();
    // rfind at position 0 is a prefix test. Together with a single newline, it means the output is
    // exactly the short piece's line.
    EXPECT_EQ(out.rfind(shortPiece + ": {0, ", 0), 0u) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
}

// SIGKILL gives the tool no chance to act, so its children must end without the tool's help.
TEST_F(BatchRun, ChildrenDoNotOutliveAKilledTool) {
    std::vector<std::string> inputs;
    for (int i = 0; i < 2; ++i)
        inputs.push_back(writePiece(dir.file("long" + std::to_string(i) + ".wav"), {"C", "G", "a", "F"}, 40));
    ToolProcess batch(dir.file("tmp"), dir.file("out.txt"), "", {"-j", "2", inputs[0], inputs[1]});
    std::set<pid_t> children;
    ASSERT_TRUE(waitFor([&] {
        // The set is replaced on each poll, not added to, so exactly two children must be running
        // at the same moment.
        children = childrenOf(batch.pid());
        return children.size() == 2;
    }, 120s));
    kill(batch.pid(), SIGKILL);
    // The status is not checked here; the wait only collects the killed tool.
    batch.wait(30s);
    for (pid_t child : children) EXPECT_TRUE(waitFor([&] { return !alive(child); }, 10s)) << child;
}

}  // namespace
