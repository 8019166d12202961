#include "pipeline/AnalyseFile.h"

#include <stdexcept>

namespace kalderin {

AnalysisOutcome analyseFile(const std::string&) {
    // Audio input and the analysis stages are not wired in yet.
    throw std::runtime_error("Error opening file");
}

}  // namespace kalderin
