/*
 * Runs the default file analysis through a keeper observer that wraps the caller's observer, then
 * decodes the extended result from the kept bar-stage intermediates.
 */
#include "extended/ExtendedFileAnalysis.h"

#include "pipeline/AnalyseFile.h"

namespace kalderin::extended {

ExtendedFileOutcome analyseFileExtended(const std::string& path, const ExtendedOptions& options,
                                        AnalysisObserver* observer) {
    IntermediatesKeeper keeper(observer);
    AnalysisOutcome outcome = analyseFile(path, &keeper);
    ExtendedFileOutcome out;
    out.openResult = outcome.openResult;
    // No result when the file did not open or no bar stage reported.
    if (outcome.openResult == 0 && keeper.kept) out.result = analyseExtended(*keeper.kept, options);
    return out;
}

}  // namespace kalderin::extended
