// Texts not listed (the internal misuse texts, the CD drive) count as a bad file.
#include "audio/OpenResult.h"

#include "audio/AudioErrors.h"

namespace kalderin {

int openResultForFailure(const std::string& text) {
    if (text == audio_error::kOpenFailed || text == audio_error::kNoMemory) return 1;
    if (text == audio_error::kUnknownExtension) return 3;
    if (text == audio_error::kBadFile) return 2;
    if (text == audio_error::kUnsupported) return 3;
    return 2;
}

}  // namespace kalderin
