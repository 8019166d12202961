/*
 * Draws the visible notes of a track onto a spectrum over that track's own grid, with frames up to
 * its latest boundary. With kNeighbourTest, a note's coverage in a frame is squared whenever a
 * drawn note one or two semitones away sounds in that frame.
 */
#include "harmony/NoteSpectrum.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "analysis/NoteTrack.h"
#include "harmony/NoteSpectrumCanvas.h"

namespace kalderin {

namespace {

// Notes carrying any of these flags are hidden from the spectrum.
constexpr uint32_t kHiddenNoteFlags = 0x1E000000u;  // bits 25..28
constexpr uint8_t kHiddenNoteAttribute = 10;

// A note is drawn only when it has no hidden flag, has attr3 other than 10, and has a pitch inside
// 0..99.
bool isDrawn(const Note& note) {
    return (note.flags & kHiddenNoteFlags) == 0 && note.attr3 != kHiddenNoteAttribute && note.pitch >= 0 &&
           note.pitch < NoteSpectrum::kBins;
}

// Whether a drawn note one or two semitones from `pitch` sounds in `frame`.
bool neighbourSounds(const NoteTrack& track, const NoteSpectrumCanvas& canvas, int32_t pitch, int64_t frame) {
    for (int32_t offset : {-2, -1, 1, 2}) {
        int32_t other = pitch + offset;
        if (other < 0 || other >= NoteSpectrum::kBins) continue;
        for (const Note* n : track.notesOfPitch(other)) {
            if (n->pitch != other || !isDrawn(*n)) continue;
            double g = canvas.position(n->start);
            double l = canvas.position(n->end);
            // A note spans [g, l) in frame units; it sounds in frame f when that span overlaps [f,
            // f + 1).
            if (g < static_cast<double>(frame + 1) && l > static_cast<double>(frame)) return true;
        }
    }
    return false;
}

}  // namespace

TPtr<NoteSpectrum> renderNoteSpectrum(const NoteTrack& track, unsigned options) {
    NoteSpectrumCanvas canvas(track, options, track.latestBoundary());
    const bool neighbourTest = (options & kNeighbourTest) != 0;
    for (const auto& owned : track.notes()) {
        const Note& note = *owned;
        if (!isDrawn(note)) continue;
        if (neighbourTest) {
            // Captures note by reference; it is only called during the addNote below.
            const std::function<bool(int64_t)> square = [&](int64_t frame) {
                return neighbourSounds(track, canvas, note.pitch, frame);
            };
            canvas.addNote(note.start, note.end, note.pitch, note.level, &square);
        } else {
            canvas.addNote(note.start, note.end, note.pitch, note.level);
        }
    }
    return canvas.finish();
}

}  // namespace kalderin
