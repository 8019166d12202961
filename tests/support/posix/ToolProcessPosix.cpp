// Starting, watching and reaping the tool for process-level tests.
#include "tests/support/posix/ToolProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/TestFiles.h"

namespace testsupport {

std::string toolPath() {
    const char* env = std::getenv("KALDERIN_TOOL");
    if (env && *env) return env;
    std::error_code ec;
    // Falls back to a file named kalderin in this program's own folder.
    return (std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "kalderin").string();
}

ToolProcess::ToolProcess(const std::string& tmpdir, const std::string& outPath, const std::string& errPath,
                         const std::vector<std::string>& arguments)
    : out_(outPath), err_(errPath) {
    std::error_code ec;
    // Errors are ignored; a folder that already exists is fine.
    std::filesystem::create_directories(tmpdir, ec);
    const std::string tool = toolPath();
    // Everything the child needs is made before the fork.
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Resolved before the fork, so an empty errPath sends standard error to /dev/null.
    const std::string errTarget = err_.empty() ? "/dev/null" : err_;
    // If fork fails, pid_ is negative and the destructor does nothing.
    pid_ = fork();
    if (pid_ == 0) {
        setenv("TMPDIR", tmpdir.c_str(), 1);
        // Truncation gives each run empty output files; only the owner may read them.
        const int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errTarget.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(err, 2);
        execv(tool.c_str(), argv.data());
        // 127 tells the parent that execv itself failed.
        _exit(127);
    }
}

ToolProcess::~ToolProcess() {
    // exited_ is set only by wait. Otherwise the tool is killed and then reaped, so no zombie is
    // left.
    if (pid_ > 0 && !exited_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool ToolProcess::catchesInterrupt() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1)) & 1;
    return false;
}

void ToolProcess::interrupt() const { kill(pid_, SIGINT); }

int ToolProcess::wait(std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        // Polls every 20 ms without blocking. A tool ended by a signal gives -1. On timeout the
        // tool keeps running until the destructor kills it.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

std::string ToolProcess::out() const { return readFile(out_); }
// With no errPath, standard error went to /dev/null, so there is nothing to read.
std::string ToolProcess::err() const { return err_.empty() ? std::string() : readFile(err_); }

}  // namespace testsupport
