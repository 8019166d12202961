// "kalderin cd": finds a track of the audio CD in a drive and writes the track
// reference file through which the engine reads it.
#pragma once

#include <optional>
#include <string>

namespace tool {

// The reference file for `track` of the disc in `device` (empty: the first CD
// drive); nothing, with `error` set, when there is no such drive, disc or track.
// `note` describes the track found.
std::optional<std::string> prepareCdTrack(int track, const std::string& device, std::string& error,
                                          std::string& note);

}  // namespace tool
