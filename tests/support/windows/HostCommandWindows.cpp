// Under Wine a Windows program can start a Unix program, but neither its end nor its
// exit code comes back reliably: the shell writes the code to a file when it is done
// (renamed into place, so it appears whole) and this side waits for that file.
#include "tests/support/HostCommand.h"

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace testsupport {

namespace {

// Z:\tmp\a\b.wav (or Z:/tmp/a/b.wav) -> /tmp/a/b.wav, for every such path in the text.
std::string unixPaths(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if ((text[i] == 'Z' || text[i] == 'z') && i + 2 < text.size() && text[i + 1] == ':' &&
            (text[i + 2] == '\\' || text[i + 2] == '/')) {
            out += '/';
            i += 3;
            while (i < text.size() && text[i] != ' ' && text[i] != '\'' && text[i] != '"') {
                out += text[i] == '\\' ? '/' : text[i];
                ++i;
            }
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::string scratchName(const char* suffix) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    static unsigned counter = 0;
    return std::string(temp) + "kalderin-host-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(++counter) + suffix;
}

}  // namespace

bool runHostCommand(const std::string& command) {
    const std::string script = scratchName(".sh"), status = scratchName(".status");
    {
        std::ofstream out(script, std::ios::binary);
        out << "{ " << unixPaths(command) << "; } >/dev/null 2>&1\necho $? > '" << unixPaths(status)
            << ".part'\nmv '" << unixPaths(status) << ".part' '" << unixPaths(status) << "'\n";
    }
    std::string line = "Z:\\bin\\sh " + unixPaths(script);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    bool ok = false;
    if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        WaitForSingleObject(process.hProcess, INFINITE);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        // Encoding a long piece takes a while; ten minutes means the command hung.
        for (int waited = 0; waited < 600000 && GetFileAttributesA(status.c_str()) == INVALID_FILE_ATTRIBUTES;
             waited += 10) {
            Sleep(10);
        }
        int code = -1;
        std::ifstream in(status);
        ok = (in >> code) && code == 0;
        in.close();
    }
    DeleteFileA(script.c_str());
    DeleteFileA(status.c_str());
    return ok;
}

namespace {
VOID CALLBACK onTimeout(PVOID, BOOLEAN) {
    std::fputs("watchdog: the test hung\n", stderr);
    ExitProcess(3);
}
}  // namespace

Watchdog::Watchdog(unsigned seconds) {
    HANDLE timer = nullptr;
    if (CreateTimerQueueTimer(&timer, nullptr, onTimeout, nullptr, seconds * 1000, 0, WT_EXECUTEDEFAULT)) timer_ = timer;
}

Watchdog::~Watchdog() {
    if (timer_) DeleteTimerQueueTimer(nullptr, static_cast<HANDLE>(timer_), INVALID_HANDLE_VALUE);
}

// The per-user temporary folder is the user's own on Windows: the engine uses it as it is.
std::string engineFolderIn(const std::string& temporaryFolder) { return temporaryFolder; }

}  // namespace testsupport
