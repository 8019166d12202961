// What the tool needs of the console and the file system, per operating system:
// interrupts, terminal detection, the demo piece's private folder.
#pragma once

#include <optional>
#include <string>

namespace tool {

// Calls `handler` on each Ctrl-C (SIGINT on Linux, the console control handler on Windows).
void onConsoleInterrupt(void (*handler)());

// Ends the process at once, without running anything else.
[[noreturn]] void quitImmediately(int status);

bool standardErrorIsTerminal();

// A folder only this user can enter, for the demo piece; empty when none can be made.
std::optional<std::string> privateDemoFolder();

bool isReadableFile(const std::string& path);

}  // namespace tool
