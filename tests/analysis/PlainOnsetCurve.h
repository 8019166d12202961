// The onset curve written straight from its definition, one filter object per band
// and every frame read sample by sample: the engine's faster form must match it.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/SampleStream.h"

namespace plainforms {

std::vector<float> onsetCurve(kalderin::SampleStream& source, int32_t start, int32_t length);

}  // namespace plainforms
