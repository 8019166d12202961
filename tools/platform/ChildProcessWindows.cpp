// Child processes on Windows: CreateProcessA with a pipe for standard output. Every
// child joins a job object that kills its members when the tool's handle to it closes,
// that is when the tool ends, so an interrupted tool leaves none behind.
#include "tools/ChildProcess.h"

#include <windows.h>

#include <atomic>
#include <mutex>

namespace tool {

namespace {

// One argument in the form the C runtime's command-line parser reads back unchanged.
std::string quoted(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) return argument;
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') out.append(backslashes * 2 + 1, '\\');
        else out.append(backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}

HANDLE childJob() {
    static HANDLE job = [] {
        HANDLE h = CreateJobObjectA(nullptr, nullptr);
        if (h) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            SetInformationJobObject(h, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        }
        return h;
    }();
    return job;
}

// Inheritable handles exist only while one child is being made, so no other child
// inherits a pipe end that is not its own.
std::mutex g_startMutex;

}  // namespace

struct ChildProcess::System {
    HANDLE process = nullptr;
    HANDLE output = nullptr;
    std::atomic<bool> terminated{false};
    bool waited = false;
    int status = -1;
};

ChildProcess::ChildProcess(std::unique_ptr<System> system) : system_(std::move(system)) {}

std::unique_ptr<ChildProcess> ChildProcess::start(const std::string& program, const std::vector<std::string>& arguments) {
    std::lock_guard<std::mutex> lock(g_startMutex);
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return nullptr;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    std::string commandLine = quoted(program);
    for (const auto& a : arguments) commandLine += " " + quoted(a);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    const BOOL started = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                                        nullptr, nullptr, &startup, &info);
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        return nullptr;
    }
    // In the job before it runs a single instruction.
    if (HANDLE job = childJob()) AssignProcessToJobObject(job, info.hProcess);
    ResumeThread(info.hThread);
    CloseHandle(info.hThread);
    auto system = std::make_unique<System>();
    system->process = info.hProcess;
    system->output = readEnd;
    return std::unique_ptr<ChildProcess>(new ChildProcess(std::move(system)));
}

ChildProcess::~ChildProcess() {
    terminate();
    wait();
    CloseHandle(system_->output);
    CloseHandle(system_->process);
}

std::string ChildProcess::readOutput() {
    std::string out;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(system_->output, buffer, sizeof buffer, &n, nullptr) && n > 0) out.append(buffer, n);
    return out;
}

int ChildProcess::wait() {
    if (system_->waited) return system_->status;
    WaitForSingleObject(system_->process, INFINITE);
    DWORD code = 0;
    system_->waited = true;
    system_->status = !system_->terminated && GetExitCodeProcess(system_->process, &code) ? static_cast<int>(code) : -1;
    return system_->status;
}

void ChildProcess::terminate() {
    // The handle stays valid until the destructor, so this never reaches another process.
    if (WaitForSingleObject(system_->process, 0) == WAIT_TIMEOUT) {
        system_->terminated = true;
        TerminateProcess(system_->process, 1);
    }
}

std::string runningProgramPath() {
    char buffer[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

}  // namespace tool
