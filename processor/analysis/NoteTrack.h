// The timed result container: notes, the beat map that defines ticks, and the
// chord labels per tick. All times are samples at 22050 Hz from the analysed start.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kalderin {

class NoteTrack;

// Scores of one chord decision: the no-chord score and one per chord code 0..23.
struct ChordScores {
    double none = 0.0;
    std::array<double, 24> chord{};
    void reset() { *this = ChordScores{}; }
};

struct BeatMapEntry {
    int32_t length = 44100;  // samples covered, at least 1
    uint8_t count = 4;       // ticks in the entry, 1..255
    uint8_t meterUnit = 2;   // exponent of the tick's note value (2 = quarter)
    uint8_t attr1 = 0;
    uint8_t attr2 = 0;
    bool operator==(const BeatMapEntry&) const = default;
};

struct Note {
    uint32_t userValue = 0;
    uint32_t flags = 0x80000000u;  // bit 31: newly made
    NoteTrack* owner = nullptr;
    int32_t start = 0;
    int32_t end = 1;
    int32_t pitch = 0;  // pitch index
    int32_t level = 0;  // 1000 * ln(amplitude relative to the loudest)
    uint8_t attr1 = 0, attr2 = 0, attr3 = 0;

    int velocity() const;

private:
    friend class NoteTrack;
    std::multimap<int32_t, Note*>::iterator startEvent_, endEvent_;
};

// Beat-map length of `count` ticks at tempo T per minute.
int32_t beatMapLengthForTempo(double tempo, uint8_t count, uint8_t meterUnit);

class NoteTrack {
public:
    NoteTrack();
    virtual ~NoteTrack();
    NoteTrack(const NoteTrack&) = delete;
    NoteTrack& operator=(const NoteTrack&) = delete;

    // --- notes ---
    Note* addNote(int32_t start, int32_t end, int32_t pitch, int32_t level, uint8_t a1, uint8_t a2, uint8_t a3);
    void removeNote(Note* note);
    const std::vector<std::unique_ptr<Note>>& notes() const { return notes_; }
    // Notes of one pitch (pitch index taken as an unsigned byte), in insertion order.
    const std::vector<Note*>& notesOfPitch(int32_t pitch) const { return byPitch_[static_cast<uint8_t>(pitch)]; }
    // Note boundary events (start and end of every note), ordered by sample.
    const std::multimap<int32_t, Note*>& boundaryEvents() const { return events_; }
    // Sample of the latest boundary event, or 0 without notes.
    int32_t latestBoundary() const { return events_.empty() ? 0 : events_.rbegin()->first; }

    // --- beat map ---
    const std::vector<BeatMapEntry>& beatMap() const { return beatMap_; }
    // Takes the whole map (an empty one gives the default); refused, leaving the
    // map as it was, when an entry has a length below 1 or a count of 0.
    bool setBeatMap(const std::vector<BeatMapEntry>& map);
    bool setBeatMapEntry(int32_t i, int32_t length, int32_t count, uint8_t meterUnit, uint8_t b6, uint8_t b7);
    int32_t entryIndex(int32_t i) const;

    double sampleToTick(double sample) const;
    int32_t frameToSample(double tick) const;
    double entryToSample(double entry) const;
    double sampleToEntry(double sample) const;
    double samplesPerTick(int32_t tick) const;

    // --- chord result, one value per tick ---
    std::vector<int32_t> chords;
    std::vector<ChordScores> chordScores;

    std::string name;
    std::vector<std::string> strings;
    uint8_t flag1 = 0, flag2 = 0;

private:
    void rebuildPrefix() const;
    // Index of the entry holding `sample` (first whose end lies beyond it, or the last).
    size_t entryForSample(double sample) const;
    size_t entryForTick(double tick) const;

    std::vector<std::unique_ptr<Note>> notes_;
    std::multimap<int32_t, Note*> events_;
    std::array<std::vector<Note*>, 256> byPitch_;
    std::vector<BeatMapEntry> beatMap_;

    // Start sample and start tick of every entry, rebuilt after the map changes.
    mutable std::vector<int64_t> entrySample_, entryTick_;
    mutable bool prefixValid_ = false;
};

}  // namespace kalderin
