// A second run of this test program on POSIX: fork, then a fresh image of the same
// program, so nothing of this process's state comes along.
#include "tests/support/ChildProcess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace testsupport {

ChildResult runThisProgram(const std::string& gtestFilter,
                           const std::vector<std::pair<std::string, std::string>>& environment) {
    ChildResult result;
    int fds[2];
    if (pipe(fds) != 0) return result;
    const std::string filter = "--gtest_filter=" + gtestFilter;
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return result;
    }
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
        // A new program image: nothing of this process's state comes along.
        execl("/proc/self/exe", "child", filter.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(fds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<size_t>(got));
    close(fds[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

}  // namespace testsupport
