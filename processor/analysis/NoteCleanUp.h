// Removal of notes that are too high or drowned by a louder note close to them in time.
#pragma once

namespace kalderin {

class NoteTrack;

// Removes notes above pitch index 53 and notes below a tenth of the loudest amplitude
// within two cells (of `cell` ticks) of their start; clears the new-note flag of the rest.
void cleanUpNotes(NoteTrack& track, double cell);

}  // namespace kalderin
