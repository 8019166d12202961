// Child processes on Linux: fork and exec with a pipe for standard output. The child
// asks to be killed when its parent goes, so an interrupted tool leaves none behind.
#include "tools/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace tool {

struct ChildProcess::System {
    pid_t pid = -1;
    int output = -1;
    std::mutex mutex;     // guards `reaped` against a terminate from another thread
    bool reaped = false;  // once reaped, the pid may belong to another process
    int status = -1;
};

ChildProcess::ChildProcess(std::unique_ptr<System> system) : system_(std::move(system)) {}

std::unique_ptr<ChildProcess> ChildProcess::start(const std::string& program, const std::vector<std::string>& arguments) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return nullptr;
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return nullptr;
    }
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);  // the parent went before the request took hold
        dup2(fds[1], STDOUT_FILENO);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(fds[1]);
    auto system = std::make_unique<System>();
    system->pid = pid;
    system->output = fds[0];
    return std::unique_ptr<ChildProcess>(new ChildProcess(std::move(system)));
}

ChildProcess::~ChildProcess() {
    terminate();
    wait();
    if (system_->output >= 0) close(system_->output);
}

std::string ChildProcess::readOutput() {
    std::string out;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(system_->output, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

int ChildProcess::wait() {
    {
        std::lock_guard<std::mutex> lock(system_->mutex);
        if (system_->reaped) return system_->status;
    }
    // Wait without reaping, so a terminate meanwhile still names this child.
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(system_->pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    std::lock_guard<std::mutex> lock(system_->mutex);
    if (!system_->reaped) {
        int status = 0;
        while (waitpid(system_->pid, &status, 0) < 0 && errno == EINTR) {
        }
        system_->reaped = true;
        system_->status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return system_->status;
}

void ChildProcess::terminate() {
    std::lock_guard<std::mutex> lock(system_->mutex);
    if (!system_->reaped) kill(system_->pid, SIGKILL);
}

std::string runningProgramPath() {
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

}  // namespace tool
