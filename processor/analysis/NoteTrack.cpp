/*
 * Keeps the notes and the beat map of a track and converts between samples, ticks and beat-map
 * entry positions. Each note is owned by notes_ and indexed twice: by its pitch byte in byPitch_,
 * and by its start and end samples in events_. The note keeps its own two event iterators, so
 * removal erases exactly its events. Each beat-map entry maps `length` samples to `count` ticks,
 * and the last entry repeats past the map. The conversions use cumulative start tables that
 * rebuildPrefix rebuilds lazily after any map change clears prefixValid_.
 */
#include "analysis/NoteTrack.h"

#include <algorithm>
#include <cmath>

namespace kalderin {

namespace {
double nearest(double v) { return std::floor(v + 0.5); }
}  // namespace

int Note::velocity() const {
    // level is 1000 times the log of the relative amplitude, so level 0 gives 120 and level -693
    // (half amplitude) gives 60; the result is clamped to 0..127.
    double v = nearest(120.0 * std::exp(level / 1000.0));
    if (v < 0) return 0;
    return static_cast<int>(std::min(127.0, v));
}

int32_t beatMapLengthForTempo(double tempo, uint8_t count, uint8_t meterUnit) {
    // x is ticks per minute: meterUnit 2 leaves the tempo as it is, and each step up doubles it.
    // The constructor's 120, 4, 2 gives 4 * 60 / 120 = 2 s, which is 44100 samples.
    double x = tempo * std::pow(2.0, static_cast<int>(meterUnit) - 2);
    double length = std::floor(nearest(count * 60.0 / x * 22050.0) + 0.5);
    return static_cast<int32_t>(std::max(1.0, length));
}

NoteTrack::NoteTrack() {
    BeatMapEntry first;
    first.count = 4;
    first.meterUnit = 2;
    // This equals the BeatMapEntry defaults, so a new track and an empty setBeatMap give the same
    // map.
    first.length = beatMapLengthForTempo(120.0, first.count, first.meterUnit);
    beatMap_.push_back(first);
}

NoteTrack::~NoteTrack() = default;

Note* NoteTrack::addNote(int32_t start, int32_t end, int32_t pitch, int32_t level, uint8_t a1, uint8_t a2,
                         uint8_t a3) {
    auto note = std::make_unique<Note>();
    // Zero or negative durations become one sample, so the end event always sorts after the start
    // event.
    if (end <= start) end = start + 1;
    note->owner = this;
    note->start = start;
    note->end = end;
    note->pitch = pitch;
    note->level = level;
    note->attr1 = a1;
    note->attr2 = a2;
    note->attr3 = a3;
    Note* raw = note.get();
    // The pitch is truncated to a byte, so -1 shares the list of 255 and 256 shares the list of 0.
    byPitch_[static_cast<uint8_t>(pitch)].push_back(raw);
    // Multimap iterators stay valid through other inserts and erases, so storing them lets
    // removeNote erase this note's events directly.
    raw->startEvent_ = events_.emplace(start, raw);
    raw->endEvent_ = events_.emplace(end, raw);
    notes_.push_back(std::move(note));
    return raw;
}

void NoteTrack::removeNote(Note* note) {
    // Null pointers and notes of another track are ignored. A note of this track is always present
    // in its pitch list.
    if (!note || note->owner != this) return;
    auto& list = byPitch_[static_cast<uint8_t>(note->pitch)];
    list.erase(std::find(list.begin(), list.end(), note));
    events_.erase(note->startEvent_);
    events_.erase(note->endEvent_);
    auto it = std::find_if(notes_.begin(), notes_.end(), [&](const auto& p) { return p.get() == note; });
    // Erasing the owning pointer destroys the note, so the caller's pointer dangles afterwards.
    notes_.erase(it);
}

bool NoteTrack::setBeatMap(const std::vector<BeatMapEntry>& map) {
    // The mappings divide by both fields.
    if (std::any_of(map.begin(), map.end(), [](const BeatMapEntry& e) { return e.length <= 0 || e.count == 0; }))
        return false;
    beatMap_ = map.empty() ? std::vector<BeatMapEntry>{BeatMapEntry{}} : map;
    prefixValid_ = false;
    return true;
}

bool NoteTrack::setBeatMapEntry(int32_t i, int32_t length, int32_t count, uint8_t meterUnit, uint8_t b6,
                                uint8_t b7) {
    if (i < 0) i = 0;
    size_t index = static_cast<size_t>(i);
    // Growing copies the last entry, which is the value those positions already had by repetition.
    if (index >= beatMap_.size()) beatMap_.resize(index + 1, beatMap_.back());
    BeatMapEntry value;
    value.length = length <= 0 ? 1 : length;
    // An entry holds 1..255 ticks; a count outside that would wrap to an empty entry.
    value.count = static_cast<uint8_t>(std::clamp<int32_t>(count, 1, 255));
    value.meterUnit = meterUnit;
    value.attr1 = b6;
    value.attr2 = b7;
    // Changed means an entry took a new value; growing and trimming alone change nothing.
    bool changed = false;
    // Every entry from `index` to the end takes the new value, not only entry `index`.
    for (size_t k = index; k < beatMap_.size(); ++k) {
        changed = changed || !(beatMap_[k] == value);
        beatMap_[k] = value;
    }
    // A trailing run of identical entries is one entry: the last one repeats anyway.
    size_t keep = beatMap_.size() - 1;
    while (keep > 0 && beatMap_[keep - 1] == beatMap_.back()) --keep;
    // For example, [A, B, B] with entry 1 set to A becomes [A, A, A] and is trimmed to [A], and
    // the call returns true.
    beatMap_.resize(keep + 1);
    prefixValid_ = false;
    return changed;
}

int32_t NoteTrack::entryIndex(int32_t i) const {
    if (i <= 0) return 0;
    return std::min<int32_t>(i, static_cast<int32_t>(beatMap_.size()) - 1);
}

// entrySample_[k] and entryTick_[k] are the start of entry k, and index n holds the totals. Two
// 44100/4 entries give samples 0, 44100, 88200 and ticks 0, 4, 8. The sums are int64_t so long
// maps do not overflow.
void NoteTrack::rebuildPrefix() const {
    if (prefixValid_) return;
    size_t n = beatMap_.size();
    entrySample_.assign(n + 1, 0);
    entryTick_.assign(n + 1, 0);
    for (size_t k = 0; k < n; ++k) {
        entrySample_[k + 1] = entrySample_[k] + beatMap_[k].length;
        entryTick_[k + 1] = entryTick_[k] + beatMap_[k].count;
    }
    prefixValid_ = true;
}

size_t NoteTrack::entryForSample(double sample) const {
    rebuildPrefix();
    // First entry whose end lies beyond the sample, or the last entry.
    auto it = std::upper_bound(entrySample_.begin() + 1, entrySample_.end(), sample,
                               [](double s, int64_t end) { return s < static_cast<double>(end); });
    size_t k = static_cast<size_t>(it - (entrySample_.begin() + 1));
    return std::min(k, beatMap_.size() - 1);
}

size_t NoteTrack::entryForTick(double tick) const {
    rebuildPrefix();
    auto it = std::upper_bound(entryTick_.begin() + 1, entryTick_.end(), tick,
                               [](double t, int64_t end) { return t < static_cast<double>(end); });
    size_t k = static_cast<size_t>(it - (entryTick_.begin() + 1));
    return std::min(k, beatMap_.size() - 1);
}

double NoteTrack::sampleToTick(double sample) const {
    size_t k = entryForSample(sample);
    const BeatMapEntry& e = beatMap_[k];
    // The position is linear inside the entry. With the two-entry map above, sample 66150 gives
    // 22050 * 4 / 44100 + 4 = 6 ticks.
    return (sample - static_cast<double>(entrySample_[k])) * e.count / e.length + static_cast<double>(entryTick_[k]);
}

int32_t NoteTrack::frameToSample(double tick) const {
    size_t k = entryForTick(tick);
    const BeatMapEntry& e = beatMap_[k];
    // This is the inverse of sampleToTick, rounded to the nearest sample. Tick 6 gives 44100 +
    // 22050.
    double offset = std::floor((tick - static_cast<double>(entryTick_[k])) * e.length / e.count + 0.5);
    return static_cast<int32_t>(static_cast<double>(entrySample_[k]) + offset);
}

double NoteTrack::entryToSample(double entry) const {
    rebuildPrefix();
    double whole = std::floor(entry);
    int64_t n = static_cast<int64_t>(beatMap_.size());
    int64_t k = static_cast<int64_t>(whole);
    double before;
    int32_t length;
    // Negative entries extend backwards at the first entry's length. For example, -0.5 gives
    // -44100 + 22050 = -22050.
    if (k < 0) {
        before = static_cast<double>(k) * beatMap_.front().length;
        length = beatMap_.front().length;
    } else if (k < n) {
        before = static_cast<double>(entrySample_[k]);
        length = beatMap_[k].length;
    } else {
        // Past the stored entries the last one repeats.
        length = beatMap_.back().length;
        // With n = 2, entry 2.25 gives 88200 + 0 + 11025 = 99225.
        before = static_cast<double>(entrySample_[n]) + static_cast<double>(k - n) * length;
    }
    return before + nearest((entry - whole) * length);
}

double NoteTrack::sampleToEntry(double sample) const {
    size_t k = entryForSample(sample);
    // This is the inverse of entryToSample without rounding, extrapolating the same way at both
    // ends.
    return (sample - static_cast<double>(entrySample_[k])) / beatMap_[k].length + static_cast<double>(k);
}

// This uses the entry that holds the tick. For example, 44100 / 4 gives 11025 samples per tick.
double NoteTrack::samplesPerTick(int32_t tick) const {
    const BeatMapEntry& e = beatMap_[entryForTick(tick)];
    return static_cast<double>(e.length) / e.count;
}

}  // namespace kalderin
