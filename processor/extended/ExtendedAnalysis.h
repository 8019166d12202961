// The extended analysis: chords decoded beat by beat from the bar stage's per-beat
// note spectra, with sevenths, inversions, confidence, key and a refined meter.
// It reads only what the pipeline lends its observer, so the default analysis is untouched.
#pragma once

#include <string>

#include "extended/DecoderParameters.h"
#include "extended/ExtendedResult.h"
#include "pipeline/BarStageIntermediates.h"

namespace kalderin::extended {

struct ExtendedOptions {
    Vocabulary vocabulary = Vocabulary::MajMin;
    int transpose = 0;  // semitones applied to every root, bass and the key
    DecoderParameters parameters;
};

// Everything from the intermediates of one analysis.
ExtendedResult analyseExtended(const BarStageIntermediates& intermediates, const ExtendedOptions& options);

}  // namespace kalderin::extended
