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
#include "tools/DemoPiece.h"

namespace {

using namespace std::chrono_literals;

std::string toolPath() {
    const char* env = std::getenv("KALDERIN_TOOL");
    std::error_code ec;
    return env && *env ? std::string(env)
                       : (std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "kalderin").string();
}

// The tool running with its own TMPDIR, output going to files.
class ToolProcess {
public:
    ToolProcess(const testsupport::ScratchDir& dir, const std::vector<std::string>& arguments)
        : out_(dir.file("stdout.txt")), err_(dir.file("stderr.txt")) {
        const std::string tool = toolPath();
        pid_ = fork();
        if (pid_ == 0) {
            setenv("TMPDIR", dir.file("tmp").c_str(), 1);
            int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
            dup2(err, 2);
            std::vector<char*> argv{const_cast<char*>(tool.c_str())};
            for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(tool.c_str(), argv.data());
            _exit(127);
        }
    }
    ~ToolProcess() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // True once the process has its Ctrl-C handler in place (SigCgt has SIGINT).
    bool catchesInterrupt() const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1)) & 1;
        return false;
    }
    void interrupt() const { kill(pid_, SIGINT); }

    // Exit status, or -1 when it did not exit normally within the time.
    int wait(std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (std::chrono::steady_clock::now() < end) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }
    std::string out() const { return testsupport::readFile(out_); }
    std::string err() const { return testsupport::readFile(err_); }

private:
    std::string out_, err_;
    pid_t pid_ = -1;
    bool exited_ = false;
};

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
    for (int r = 0; r < repeats; ++r) chords.insert(chords.end(), spec.chords.begin(), spec.chords.end());
    spec.chords = chords;
    tool::Piece piece = tool::synthesisePiece(spec);
    const std::string path = dir.file(name);
    EXPECT_TRUE(tool::writeWavFile(path, piece.samples, piece.rate, piece.channels));
    return path;
}

TEST(ToolInterrupt, StopsTheRunAndStillPrintsWhatWasAnalysed) {
    testsupport::ScratchDir dir;
    std::filesystem::create_directory(dir.file("tmp"));
    const std::string shortPiece = writePiece(dir, "short.wav", 1);
    const std::string longPiece = writePiece(dir, "long.wav", 10);
    const std::string more = writePiece(dir, "more.wav", 1);
    ToolProcess tool(dir, {"--format", "json", shortPiece, longPiece, more});
    // The first result's cache text shows the long analysis has begun (or is about to).
    const std::string cached = dir.file("tmp") + "/kalderin-" + std::to_string(geteuid()) + "/short.txt";
    ASSERT_TRUE(waitFor([&] { return tool.catchesInterrupt() && std::filesystem::exists(cached); }, 60s));
    tool.interrupt();
    ASSERT_EQ(tool.wait(120s), 130) << tool.err();
    const std::string out = tool.out();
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
    ToolProcess tool(dir, {"render", longPiece, "-o", output});
    ASSERT_TRUE(waitFor([&] { return tool.catchesInterrupt(); }, 60s));
    tool.interrupt();
    ASSERT_EQ(tool.wait(120s), 130) << tool.err();
    EXPECT_NE(tool.err().find("cancelled"), std::string::npos) << tool.err();
    EXPECT_FALSE(std::filesystem::exists(output));
}

}  // namespace
