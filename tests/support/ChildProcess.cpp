/*
 * Starts a second copy of the running test program, limited by --gtest_filter to the chosen tests
 * and given extra environment variables. It collects what that copy writes to standard output
 * through a pipe and waits for its exit code. The Windows and POSIX branches take the same steps
 * in the same order: make the pipe, start the child with the write end as its stdout, close the
 * parent's write end, read until end of file, then wait. Any failure before the child runs returns
 * the result with its default values.
 */
#include "tests/support/ChildProcess.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace testsupport {

#ifdef _WIN32

ChildResult runThisProgram(const std::string& gtestFilter,
                           const std::vector<std::pair<std::string, std::string>>& environment) {
    ChildResult result;
    char exe[MAX_PATH];
    if (GetModuleFileNameA(nullptr, exe, MAX_PATH) == 0) return result;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return result;
    // Only the write end should reach the child, so the read end is made non-inheritable before
    // CreateProcess passes inheritable handles down.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    // The child inherits this process's environment with the extra variables set.
    for (const auto& [name, value] : environment) SetEnvironmentVariableA(name.c_str(), value.c_str());
    // The executable path is quoted so spaces in it survive command-line parsing.
    std::string command = "\"" + std::string(exe) + "\" --gtest_filter=" + gtestFilter;
    STARTUPINFOA start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdOutput = writeEnd;
    start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
                                        &process);
    // Passing nullptr deletes each variable again, so later code in this process does not see
    // them.
    for (const auto& [name, value] : environment) SetEnvironmentVariableA(name.c_str(), nullptr);
    // The parent's copy of the write end must be closed, or ReadFile would never see end of file
    // after the child exits.
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        return result;
    }
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) result.output.append(buffer, got);
    CloseHandle(readEnd);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    result.exitCode = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result;
}

#else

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
        // Stdout now goes into the pipe; both original descriptors are closed so only stdout holds
        // the write end.
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
        // A new program image: nothing of this process's state comes along.
        execl("/proc/self/exe", "child", filter.c_str(), static_cast<char*>(nullptr));
        // Reached only if exec fails; _exit skips this copy's atexit handlers and test teardown,
        // and 127 marks the failure.
        _exit(127);
    }
    // As on Windows: while the parent keeps the write end, read would never reach end of file.
    close(fds[1]);
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(fds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<size_t>(got));
    close(fds[0]);
    int status = 0;
    // exitCode stays -1 when waitpid fails or the child ended by a signal.
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

#endif

}  // namespace testsupport
