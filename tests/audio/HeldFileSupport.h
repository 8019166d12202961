// Shared by the tests of a source that holds its whole file: test audio, and reading
// every sample the way the analysis stages read.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/SampleStream.h"

namespace heldfile {

// Tones over noise, the right channel different from the left.
std::vector<int16_t> music(int rate, int channels, double seconds);

// Every sample of `source` read the way the stages read: forwards in chunks, with
// jumps back now and then, so a windowed source seeks.
std::vector<int32_t> readLikeTheStages(kalderin::SampleStream& source);

}  // namespace heldfile
