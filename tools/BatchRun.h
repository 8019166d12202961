// The batch mode: analyses many files with several of them at once, each in a child
// process of its own (the engine runs one analysis per process), and hands the
// results back in input order or as they finish.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tool {

struct BatchResult {
    std::string file;
    int code = -1;  // the engine's result code
    std::string sequence;
};

enum class BatchOrder { Input, Completion };

// Runs at most `jobs` children at once, each the tool itself in its child mode for one
// file, with a progress line on a terminal. `emit` gets every finished file, in the
// chosen order. A Ctrl-C ends the running children and emits every file that had
// finished; true then comes back as `cancelled`.
struct BatchSummary {
    bool cancelled = false;
};
BatchSummary runBatch(const std::vector<std::string>& files, unsigned jobs, BatchOrder order,
                      const std::function<void(const BatchResult&)>& emit);

// The child's side: analyses one file and prints its report on standard output.
int runBatchChild(const std::string& file);

// The option that puts the tool into its child mode.
inline constexpr const char* kBatchChildOption = "--batch-child";

// One job per processor core.
unsigned defaultJobCount();

}  // namespace tool
