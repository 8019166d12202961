// A second run of this test program on Windows: CreateProcess with the variables
// set in this process's environment for the child to inherit.
#include "tests/support/ChildProcess.h"

#include <windows.h>

namespace testsupport {

// Runs this test binary again with a gtest filter and extra environment variables, and returns the
// child's standard output and exit code. If any step before the child starts fails, it returns a
// default ChildResult.
ChildResult runThisProgram(const std::string& gtestFilter,
                           const std::vector<std::pair<std::string, std::string>>& environment) {
    ChildResult result;
    char exe[MAX_PATH];
    if (GetModuleFileNameA(nullptr, exe, MAX_PATH) == 0) return result;
    // The pipe is created inheritable so the child can use the write end as its stdout. The read
    // end's inherit flag is then cleared, so only the write end passes to the child.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return result;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    // The child inherits this process's environment with the extra variables set.
    for (const auto& [name, value] : environment) SetEnvironmentVariableA(name.c_str(), value.c_str());
    // The executable path is quoted so a path with spaces stays one argument. The filter is
    // appended without quotes.
    std::string command = "\"" + std::string(exe) + "\" --gtest_filter=" + gtestFilter;
    STARTUPINFOA start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdOutput = writeEnd;
    start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    // Handle inheritance must be TRUE for the child to receive writeEnd. A null environment makes
    // the child copy this process's current environment, which at this moment holds the extra
    // variables.
    const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
                                        &process);
    // The extra variables are removed right after the start, whether it succeeded or not, so later
    // tests do not see them. An earlier value with the same name is not put back.
    for (const auto& [name, value] : environment) SetEnvironmentVariableA(name.c_str(), nullptr);
    // This process must close its own copy of the write end before reading. Otherwise ReadFile
    // never reaches end of file after the child exits, and the loop below blocks.
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        return result;
    }
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) result.output.append(buffer, got);
    CloseHandle(readEnd);
    // The output is drained before waiting, so a child that fills the pipe cannot block forever
    // against a parent waiting for it to exit.
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    result.exitCode = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result;
}

}  // namespace testsupport
