// Console and file services of the tool on Windows.
#include "tools/ConsoleHost.h"

#include <windows.h>

#include <io.h>
#include <cstdio>
#include <cstdlib>

namespace tool {

namespace {
void (*g_handler)() = nullptr;
// Close, logoff and shutdown events return FALSE and pass on to the next handler; Ctrl+C and
// Ctrl+Break are reported as handled after the callback, so the default handling, which ends the
// process, does not run for them.
BOOL WINAPI onControl(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
    if (g_handler) g_handler();
    return TRUE;
}
}  // namespace

void onConsoleInterrupt(void (*handler)()) {
    g_handler = handler;
    SetConsoleCtrlHandler(onControl, TRUE);
}

void quitImmediately(int status) { ExitProcess(static_cast<UINT>(status)); }

bool standardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

std::optional<std::string> privateDemoFolder() {
    // The per-user temporary folder is the user's own on Windows.
    char temp[MAX_PATH + 1];
    // The returned length excludes the terminating null, or is the size needed when the buffer is
    // too small; above MAX_PATH is treated as failure. The path ends in a backslash, so the name
    // is appended directly.
    const DWORD n = GetTempPathA(sizeof temp, temp);
    if (n == 0 || n > MAX_PATH) return std::nullopt;
    std::string dir = std::string(temp, n) + "kalderin-demo";
    // An existing folder is accepted; the attribute check below then rejects a plain file of that
    // name.
    if (!CreateDirectoryA(dir.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return std::nullopt;
    const DWORD attributes = GetFileAttributesA(dir.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
    return dir;
}

bool isReadableFile(const std::string& path) { return _access(path.c_str(), 4) == 0; }

}  // namespace tool
