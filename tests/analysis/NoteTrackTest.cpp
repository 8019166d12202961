// The note track: notes and their lists, the beat map and the tick, entry and
// sample mappings it defines.
#include "analysis/NoteTrack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>

namespace kalderin {

// Google Test finds this printer through the namespace of BeatMapEntry and uses it in failure
// messages; the byte fields are printed through int so they show as numbers, not characters.
void PrintTo(const BeatMapEntry& e, std::ostream* os) {
    *os << "{length " << e.length << ", count " << int(e.count) << ", unit " << int(e.meterUnit) << ", "
        << int(e.attr1) << ", " << int(e.attr2) << "}";
}

namespace {

// Builds an entry field by field; the defaults of unit 2 and zero attributes match the default
// beat map entry, so entry(44100, 4) equals it.
BeatMapEntry entry(int32_t length, uint8_t count, uint8_t meterUnit = 2, uint8_t a1 = 0, uint8_t a2 = 0) {
    BeatMapEntry e;
    e.length = length;
    e.count = count;
    e.meterUnit = meterUnit;
    e.attr1 = a1;
    e.attr2 = a2;
    return e;
}

// The default map is one entry of 44100 samples over 4 ticks, which gives 11025 samples per tick.
TEST(NoteTrack, FreshTrackHasTheDefaultBeatMap) {
    NoteTrack track;
    ASSERT_EQ(track.beatMap().size(), 1u);
    EXPECT_EQ(track.beatMap()[0], entry(44100, 4, 2, 0, 0));
    EXPECT_TRUE(track.notes().empty());
    EXPECT_TRUE(track.chords.empty());
    EXPECT_TRUE(track.name.empty());
}

struct TempoCase {
    double tempo;
    uint8_t count;
    uint8_t meterUnit;
    int32_t length;
};

class TempoLengthTest : public ::testing::TestWithParam<TempoCase> {};

// The expected lengths work out as 1323000 / tempo samples per tick, times count, doubled per unit
// below 2 and halved per unit above it. For example, tempo 100 with count 3 and unit 1 gives 13230
// * 2 * 3 = 79380.
TEST_P(TempoLengthTest, LengthOfTempo) {
    EXPECT_EQ(beatMapLengthForTempo(GetParam().tempo, GetParam().count, GetParam().meterUnit), GetParam().length);
}

INSTANTIATE_TEST_SUITE_P(Table, TempoLengthTest,
                         ::testing::Values(TempoCase{120, 4, 2, 44100}, TempoCase{120, 1, 2, 11025},
                                           TempoCase{60, 1, 3, 11025},   // eighth-note ticks double the tempo
                                           TempoCase{97, 1, 2, 13639},   // 13639.18 rounds down
                                           TempoCase{100, 3, 1, 79380},  // half-note ticks
                                           TempoCase{1e9, 1, 2, 1}));    // never below one sample

// before is handed in whole through setBeatMap, after is the expected map once setBeatMapEntry
// returns, and changed is its expected result.
struct SetEntryCase {
    const char* label;
    std::vector<BeatMapEntry> before;
    int32_t index;
    int32_t length;
    int32_t count;
    uint8_t meterUnit;
    std::vector<BeatMapEntry> after;
    bool changed;
};

// Ten entries of distinct lengths, so dropping any one of them shows in the result.
std::vector<BeatMapEntry> tenEntries() {
    std::vector<BeatMapEntry> map;
    for (int k = 0; k < 10; ++k) map.push_back(entry(10000 + 100 * k, 1));
    return map;
}

const BeatMapEntry kE0 = entry(44100, 4);
const BeatMapEntry kNew = entry(11025, 1);

class SetBeatMapEntryTest : public ::testing::TestWithParam<SetEntryCase> {};

// Across the cases, setting an entry drops every entry after it, and an index past the end first
// fills the gap with copies of the last entry. A trailing run of equal entries is trimmed to one.
// The index, length and count are clamped before they are stored.
TEST_P(SetBeatMapEntryTest, GrowsOverwritesAndTrims) {
    const auto& c = GetParam();
    NoteTrack track;
    track.setBeatMap(c.before);
    EXPECT_EQ(track.setBeatMapEntry(c.index, c.length, c.count, c.meterUnit, 0, 0), c.changed);
    EXPECT_EQ(track.beatMap(), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SetBeatMapEntryTest,
    ::testing::Values(
        SetEntryCase{"PastTheEndRepeatsTheLast", {kE0}, 5, 11025, 1, 2, {kE0, kE0, kE0, kE0, kE0, kNew}, true},
        SetEntryCase{"PastTheEndWithEqualValues", {kE0}, 5, 44100, 4, 2, {kE0}, false},
        SetEntryCase{"MiddleOfTen",
                     tenEntries(),
                     2,
                     11025,
                     1,
                     2,
                     {tenEntries()[0], tenEntries()[1], kNew},
                     true},
        SetEntryCase{"MiddleOfTenEqualToPrevious",
                     tenEntries(),
                     2,
                     tenEntries()[1].length,
                     1,
                     2,
                     {tenEntries()[0], tenEntries()[1]},
                     true},
        SetEntryCase{"MeterUnitAloneDiffers", {kE0}, 1, 44100, 4, 3, {kE0, entry(44100, 4, 3)}, true},
        SetEntryCase{"NegativeIndexIsZero", {kE0, kNew}, -3, 5000, 2, 2, {entry(5000, 2)}, true},
        SetEntryCase{"ZeroLengthBecomesOne", {kE0}, 0, 0, 1, 2, {entry(1, 1)}, true},
        SetEntryCase{"NegativeLengthBecomesOne", {kE0}, 0, -20, 1, 2, {entry(1, 1)}, true},
        SetEntryCase{"ZeroCountBecomesOne", {kE0}, 0, 11025, 0, 2, {kNew}, true},
        // A count beyond what an entry holds must not wrap round to an empty entry.
        SetEntryCase{"CountAboveRangeIsClamped", {kE0}, 0, 11025, 256, 2, {entry(11025, 255)}, true},
        SetEntryCase{"NegativeCountBecomesOne", {kE0}, 0, 11025, -4, 2, {kNew}, true},
        SetEntryCase{"SameValuesChangeNothing", {kE0, kNew}, 1, 11025, 1, 2, {kE0, kNew}, false},
        // A map handed in whole may end in a run of equal entries: trimming it, or
        // growing it with copies, is no change of any entry.
        SetEntryCase{"TrimmingAloneIsNoChange", {kE0, kNew, kNew}, 2, 11025, 1, 2, {kE0, kNew}, false},
        SetEntryCase{"GrowingAndTrimmingIsNoChange", {kE0, kNew, kNew}, 5, 11025, 1, 2, {kE0, kNew}, false}),
    [](const auto& info) { return std::string(info.param.label); });

// A map holding a zero or negative length or a zero count is refused whole and the previous map
// stays. The 4.5 proves this: 1000 samples make 4 ticks, and 250 of the next 500-sample tick add a
// half. An empty map is accepted and becomes one default-constructed entry.
TEST(NoteTrack, SetBeatMapRefusesEntriesTheMappingsCannotDivideBy) {
    NoteTrack track;
    const std::vector<BeatMapEntry> valid = {entry(1000, 4), entry(500, 1)};
    ASSERT_TRUE(track.setBeatMap(valid));
    for (const BeatMapEntry& bad : {entry(0, 1), entry(-5, 2), entry(1000, 0)}) {
        EXPECT_FALSE(track.setBeatMap({entry(300, 1), bad})) << bad.length << " " << int(bad.count);
        EXPECT_EQ(track.beatMap(), valid);
    }
    EXPECT_DOUBLE_EQ(track.sampleToTick(1250.0), 4.5);
    EXPECT_TRUE(track.setBeatMap({}));
    EXPECT_EQ(track.beatMap(), std::vector<BeatMapEntry>{BeatMapEntry{}});
}

// The two attribute bytes are stored as given.
TEST(NoteTrack, SetBeatMapEntryKeepsAttributes) {
    NoteTrack track;
    track.setBeatMapEntry(0, 11025, 1, 2, 7, 9);
    EXPECT_EQ(track.beatMap(), std::vector<BeatMapEntry>{entry(11025, 1, 2, 7, 9)});
}

// Out-of-range indices clamp to the first or last entry: -1 gives 0, and 3 or 100 give 2 in this
// three-entry map.
TEST(NoteTrack, EntryIndexClampsToTheMap) {
    NoteTrack track;
    track.setBeatMap({entry(100, 1), entry(200, 1), entry(300, 1)});
    const std::pair<int32_t, int32_t> cases[] = {{-1, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 2}, {100, 2}};
    for (auto [i, expected] : cases) EXPECT_EQ(track.entryIndex(i), expected) << i;
}

// Entries: 1000 samples / 4 ticks, 3000 / 2, 500 / 1.
// Start samples 0, 1000, 4000 (end 4500); start ticks 0, 4, 6 (end 7).
class BeatMapMappingTest : public ::testing::Test {
protected:
    // Samples per tick are 250, 1500 and 500 in turn.
    void SetUp() override { track.setBeatMap({entry(1000, 4), entry(3000, 2), entry(500, 1)}); }
    NoteTrack track;
};

// The mapping is linear within each entry. Past the end it continues at the last entry's rate, so
// 5500 is tick 7 + 1000 / 500 = 9. Before sample 0 it uses the first entry's rate, so -250 is tick
// -1.
TEST_F(BeatMapMappingTest, SampleToTick) {
    const std::pair<double, double> cases[] = {{0, 0},    {250, 1},    {999, 3.996}, {1000, 4},   {2500, 5},
                                               {4000, 6}, {4250, 6.5}, {4500, 7},    {5500, 9},   {-250, -1}};
    for (auto [sample, tick] : cases) EXPECT_DOUBLE_EQ(track.sampleToTick(sample), tick) << sample;
}

// The sample is rounded to the nearest integer, with halves going up. Tick 0.002 is 0.5 samples
// and gives 1, and 3.998 is 999.5 and gives 1000.
TEST_F(BeatMapMappingTest, FrameToSample) {
    const std::pair<double, int32_t> cases[] = {{0, 0},       {0.5, 125},    {1, 250},  {0.001, 0},  {0.002, 1},
                                                {3.998, 1000}, {4, 1000},     {5, 2500}, {5.5, 3250}, {6, 4000},
                                                {7, 4500},     {9, 5500}};
    for (auto [tick, sample] : cases) EXPECT_EQ(track.frameToSample(tick), sample) << tick;
}

// A fractional entry index moves through that entry's length: 1.25 is 1000 + 0.25 * 3000 = 1750.
// Past the end, the last length repeats, so 4.2 is 4500 + 1.2 * 500 = 5100.
TEST_F(BeatMapMappingTest, EntryToSample) {
    const std::pair<double, double> cases[] = {{0, 0},       {0.5, 500},  {1, 1000}, {1.25, 1750},
                                               {2, 4000},    {2.5, 4250}, {3, 4500}, {4.2, 5100}};
    for (auto [e, sample] : cases) EXPECT_DOUBLE_EQ(track.entryToSample(e), sample) << e;
}

// This is the inverse of entryToSample. Sample 5000 is 500 samples past the map's end at 4500,
// which is one more last-entry length, so it lands at entry 4. Sample -500 uses the first entry's
// 1000 samples and gives -0.5.
TEST_F(BeatMapMappingTest, SampleToEntry) {
    const std::pair<double, double> cases[] = {{0, 0},    {500, 0.5},  {1000, 1}, {2500, 1.5},
                                               {4000, 2}, {4250, 2.5}, {5000, 4}, {-500, -0.5}};
    for (auto [sample, e] : cases) EXPECT_DOUBLE_EQ(track.sampleToEntry(sample), e) << sample;
}

// Ticks 0 to 3 fall in the first entry and ticks 4 and 5 in the second. Tick 6 and every later
// tick use the last entry.
TEST_F(BeatMapMappingTest, SamplesPerTick) {
    const std::pair<int32_t, double> cases[] = {{0, 250}, {3, 250}, {4, 1500}, {5, 1500}, {6, 500}, {100, 500}};
    for (auto [tick, samples] : cases) EXPECT_DOUBLE_EQ(track.samplesPerTick(tick), samples) << tick;
}

// Setting entry 1 drops entry 2, so sample 4250 is 4 ticks plus 3250 samples at 1000 per tick,
// which is 7.25. The mappings are rebuilt from the new map.
TEST_F(BeatMapMappingTest, MappingsFollowAChangedMap) {
    EXPECT_DOUBLE_EQ(track.sampleToTick(4250), 6.5);
    track.setBeatMapEntry(1, 1000, 1, 2, 0, 0);  // entries now 1000/4, 1000/1
    EXPECT_DOUBLE_EQ(track.sampleToTick(4250), 7.25);
    EXPECT_EQ(track.frameToSample(6), 3000);
}

// An end at or before the start becomes start + 1. A new note carries only the top flag bit, which
// cleanUpNotes clears. The note also points back to its track.
TEST(NoteTrack, AddNoteStoresFieldsAndFixesEmptyNotes) {
    NoteTrack track;
    Note* n = track.addNote(100, 100, 30, -500, 0, 1, 1);
    EXPECT_EQ(n->start, 100);
    EXPECT_EQ(n->end, 101);
    EXPECT_EQ(track.addNote(100, 40, 30, 0, 0, 1, 1)->end, 101);
    EXPECT_EQ(n->pitch, 30);
    EXPECT_EQ(n->level, -500);
    EXPECT_EQ(n->attr1, 0);
    EXPECT_EQ(n->attr2, 1);
    EXPECT_EQ(n->attr3, 1);
    EXPECT_EQ(n->userValue, 0u);
    EXPECT_EQ(n->flags, 0x80000000u);
    EXPECT_EQ(n->owner, &track);
    EXPECT_EQ(track.notes().size(), 2u);
}

// The pitch is reduced to its low byte for the lists, so 300 files under 44 and -1 under 255.
TEST(NoteTrack, PitchListsUseThePitchAsAnUnsignedByte) {
    NoteTrack track;
    Note* a = track.addNote(0, 10, 300, 0, 0, 1, 1);  // 300 & 255 = 44
    Note* b = track.addNote(0, 10, -1, 0, 0, 1, 1);   // 255
    EXPECT_EQ(track.notesOfPitch(44), std::vector<Note*>{a});
    EXPECT_EQ(track.notesOfPitch(255), std::vector<Note*>{b});
}

// gone shares keep's start and pitch, so this checks that removal is by identity. It also checks
// that the other notes keep their order and that the latest boundary falls back from 300 to 250.
TEST(NoteTrack, RemoveNoteUnlinksItEverywhere) {
    NoteTrack track;
    Note* keep = track.addNote(100, 200, 30, 0, 0, 1, 1);
    Note* gone = track.addNote(100, 300, 30, 0, 0, 1, 1);  // same start sample and pitch as `keep`
    Note* other = track.addNote(50, 250, 31, 0, 0, 1, 1);
    track.removeNote(gone);

    EXPECT_EQ(track.notesOfPitch(30), std::vector<Note*>{keep});
    EXPECT_EQ(track.notesOfPitch(31), std::vector<Note*>{other});
    ASSERT_EQ(track.notes().size(), 2u);
    EXPECT_EQ(track.notes()[0].get(), keep);
    EXPECT_EQ(track.notes()[1].get(), other);

    std::vector<std::pair<int32_t, Note*>> events(track.boundaryEvents().begin(), track.boundaryEvents().end());
    std::vector<std::pair<int32_t, Note*>> expected{{50, other}, {100, keep}, {200, keep}, {250, other}};
    EXPECT_EQ(events, expected);
    EXPECT_EQ(track.latestBoundary(), 250);
}

// Each note adds a start event and an end event, and the events stay ordered by sample whatever
// order the notes were added in.
TEST(NoteTrack, BoundaryEventsAreOrderedBySample) {
    NoteTrack track;
    Note* late = track.addNote(500, 900, 10, 0, 0, 1, 1);
    Note* early = track.addNote(10, 600, 12, 0, 0, 1, 1);
    std::vector<std::pair<int32_t, Note*>> events(track.boundaryEvents().begin(), track.boundaryEvents().end());
    std::vector<std::pair<int32_t, Note*>> expected{{10, early}, {500, late}, {600, early}, {900, late}};
    EXPECT_EQ(events, expected);
}

// The expected velocities are clamped to the range 0 to 127. A level of 0 gives 120, a level of 55
// already reaches 127, and -32000 gives 0.
TEST(NoteTrack, Velocity) {
    const std::pair<int32_t, int> cases[] = {{0, 120}, {1000, 127}, {-1000, 44}, {-32000, 0}, {55, 127}, {50, 126}};
    NoteTrack track;
    for (auto [level, velocity] : cases) EXPECT_EQ(track.addNote(0, 1, 0, level, 0, 1, 1)->velocity(), velocity) << level;
}

}  // namespace
}  // namespace kalderin
