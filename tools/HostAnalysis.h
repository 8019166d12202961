// Runs the engine as an interactive host does: the analysis on a worker thread,
// progress on a terminal, and Ctrl-C turned into a cancel request.
#pragma once

#include <string>

namespace tool {

// First Ctrl-C cancels the running analysis (and marks the run interrupted);
// the second one quits at once with status 130.
void installInterruptHandler();
bool interrupted();

// What an analysis's code means (0 analysed, 1 from cache, -2 cannot open, -3
// unsupported, others failed), as the tool tells the user.
const char* describeCode(int code);

// Kalderin_process on a worker thread with a progress bar on stderr when it is a terminal.
int analyseWithProgress(const std::string& path);

}  // namespace tool
