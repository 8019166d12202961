// The chord sequence text handed to the host: "{time, name}" at every chord change.
#pragma once

#include <string>

namespace kalderin {

class NoteTrack;

// A time in seconds as "%g" prints it in the classic locale ("0", "1.5", "1234.57", "5e-05").
std::string formatSeconds(double seconds);
// The sequence text of a result track's chord list.
std::string sequenceText(const NoteTrack& track);
// Writes the sequence text into `fileName`; failures are not reported (the caller
// checks that the file exists).
void writeSequenceText(const NoteTrack& track, const std::string& fileName);

}  // namespace kalderin
