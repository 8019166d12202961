// Where the engine keeps its cache and index on POSIX systems: a folder of its
// own under the first temporary folder that can hold one.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform::posix {

// The temporary folders to try, in order: $TMPDIR when set and not empty, then
// /tmp, then /var/tmp; without trailing slashes.
std::vector<std::string> temporaryFolderCandidates();

// The full path of folder `name` under the first parent in which it exists or
// can be made and is ours alone (a real directory, owned by us, closed to group
// and others). Empty when no parent can hold it.
std::optional<std::string> privateFolderIn(const std::vector<std::string>& parents, const std::string& name);

}  // namespace platform::posix
