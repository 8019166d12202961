// The files a batch analyses: files named on the command line as given, folders
// walked recursively for files with an extension the engine reads, in name order.
#pragma once

#include <string>
#include <vector>

namespace tool {

// Expands the inputs in their order. Folders that cannot be read are added to
// `unreadable` and contribute nothing.
std::vector<std::string> expandInputs(const std::vector<std::string>& inputs, std::vector<std::string>& unreadable);

}  // namespace tool
