// Tool processes analysing different files at the same time with one temporary
// folder: afterwards a new process knows every one of the files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/EngineProcess.h"
#include "tests/support/TestFiles.h"
#include "tests/support/posix/ToolProcess.h"
#include "tools/DemoPiece.h"

namespace {

using testsupport::toolPath;

// Forks and runs the tool on one file, with TMPDIR set only in the child and stdout and stderr
// sent to /dev/null. It returns the pid without waiting, or -1 if fork failed.
pid_t startTool(const std::string& tmpdir, const std::string& file) {
    const std::string tool = toolPath();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("TMPDIR", tmpdir.c_str(), 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        // execl returns only on failure. _exit(127) then ends the child without running the
        // parent's exit handlers or flushing its copied stdio buffers.
        execl(tool.c_str(), tool.c_str(), file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

class ConcurrentToolRuns : public ::testing::TestWithParam<int> {};

TEST_P(ConcurrentToolRuns, ANewProcessKnowsEveryFile) {
    testsupport::ScratchDir dir;
    const std::string tmp = dir.file("tmp");
    std::filesystem::create_directory(tmp);
    // Four different chord lists give each file different content.
    const std::vector<std::vector<std::string>> chordLists = {
        {"C", "F", "G", "C", "a", "d", "G", "C"}, {"G", "C", "D", "G", "e", "a", "D", "G"},
        {"F", "B", "C", "F", "d", "g", "C", "F"}, {"a", "d", "E", "a", "F", "C", "E", "a"}};
    std::vector<std::string> files;
    // GetParam is 2 or 4, so the index never goes past 3.
    for (int i = 0; i < GetParam(); ++i) {
        tool::PieceSpec spec;
        spec.chords = chordLists[static_cast<size_t>(i)];
        spec.rate = 22050;
        spec.channels = 1;
        const tool::Piece piece = tool::synthesisePiece(spec);
        files.push_back(dir.file("piece" + std::to_string(i) + ".wav"));
        ASSERT_TRUE(tool::writeWavFile(files.back(), piece.samples, piece.rate, piece.channels));
    }
    std::vector<pid_t> pids;
    // All tools are started before any is waited for, so they run at the same time against the
    // shared tmp folder.
    for (const auto& file : files) pids.push_back(startTool(tmp, file));
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // The run must have exited normally with status 0.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    // A freshly loaded engine, pointed at the shared folder, reads its index anew. Each file's
    // process code is collected, separated by spaces.
    const std::string known = testsupport::runInFreshEngine(tmp, [&](const testsupport::EngineApi& api) {
        std::string codes;
        for (const auto& file : files) codes += std::to_string(api.process(file.c_str())) + " ";
        return codes;
    });
    std::string expected;
    // The test treats code 1 for every file as the sign that each file is known.
    for (size_t i = 0; i < files.size(); ++i) expected += "1 ";
    EXPECT_EQ(known, expected);
}

// The test runs first with 2 concurrent tools and then with 4.
INSTANTIATE_TEST_SUITE_P(TwoThenFour, ConcurrentToolRuns, ::testing::Values(2, 4));

}  // namespace
