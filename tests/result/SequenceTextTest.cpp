// The chord sequence text written from a result track: items, times and their format.
#include "result/SequenceText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <locale>
#include <sys/stat.h>

#include "analysis/NoteTrack.h"
#include "tests/support/TestFiles.h"

namespace kalderin {
namespace {

struct TextCase {
    const char* label;
    std::vector<BeatMapEntry> beatMap;
    std::vector<int32_t> chords;
    const char* text;
};

BeatMapEntry entry(int32_t length, uint8_t count) {
    BeatMapEntry e;
    e.length = length;
    e.count = count;
    return e;
}

class SequenceTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(SequenceTextTest, TextOfTrack) {
    NoteTrack track;
    track.setBeatMap(GetParam().beatMap);
    track.chords = GetParam().chords;
    EXPECT_EQ(sequenceText(track), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SequenceTextTest,
    ::testing::Values(
        // Five ticks of 11025 samples, one tick per entry.
        TextCase{"OneTickPerEntry",
                 {entry(11025, 1), entry(11025, 1), entry(11025, 1), entry(11025, 1), entry(11025, 1)},
                 {14, 14, 21, -1, 2},
                 "{0, C}{1, G}{1.5, }{2, c}"},
        // The same with a single entry that the map extends past its end.
        TextCase{"LastEntryExtends", {entry(11025, 1)}, {14, 14, 21, -1, 2}, "{0, C}{1, G}{1.5, }{2, c}"},
        TextCase{"LeadingNoChordTicks", {entry(11025, 1)}, {-1, -1, 14, 14}, "{1, C}"},
        TextCase{"FirstLabelNotAtZero", {entry(11025, 1)}, {-1, 2, -1, -1, 14}, "{0.5, c}{1, }{2, C}"},
        TextCase{"AllNoChord", {entry(11025, 1)}, {-1, -1, -1}, ""},
        TextCase{"EmptyChordList", {entry(11025, 1)}, {}, ""},
        TextCase{"CodeOutsideTableHasEmptyName", {entry(11025, 1)}, {48, -1, 12}, "{0, }{0.5, }{1, A#}"},
        // Ticks one sample apart: times below 0.0001 s print in exponent form.
        TextCase{"TinyTimes", {entry(1, 1)}, {-1, 14, 2}, "{4.53515e-05, C}{9.07029e-05, c}"},
        // Several ticks per entry; tick positions round to the nearest sample.
        TextCase{"SeveralTicksPerEntry",
                 {entry(1000, 3), entry(22050, 1)},
                 {2, 14, 21, 21, -1},
                 "{0, c}{0.015102, C}{0.0302494, G}{1.04535, }"}),
    [](const auto& info) { return std::string(info.param.label); });

struct SecondsCase {
    double seconds;
    const char* text;
};

class FormatSecondsTest : public ::testing::TestWithParam<SecondsCase> {};

TEST_P(FormatSecondsTest, PrintsLikePercentG) { EXPECT_EQ(formatSeconds(GetParam().seconds), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Table, FormatSecondsTest,
                         ::testing::Values(SecondsCase{0.0, "0"}, SecondsCase{1.5, "1.5"}, SecondsCase{2.0, "2"},
                                           SecondsCase{1234.5678, "1234.57"}, SecondsCase{1.0 / 3.0, "0.333333"},
                                           SecondsCase{0.0001, "0.0001"}, SecondsCase{0.00009999, "9.999e-05"},
                                           SecondsCase{1e-7, "1e-07"}, SecondsCase{123456.7, "123457"},
                                           SecondsCase{999999.4, "999999"}, SecondsCase{999999.5, "1e+06"},
                                           SecondsCase{1e6, "1e+06"}));

// Finds an installed locale whose decimal separator is a comma.
const char* decimalCommaLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR",
                             "German_Germany.1252", "French_France.1252"}) {
        if (std::setlocale(LC_ALL, name)) {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "%g", 1.5);
            std::setlocale(LC_ALL, "C");
            if (std::string(buffer) == "1,5") return name;
        }
    }
    return nullptr;
}

TEST(SequenceTextLocale, DecimalCommaLocaleStillWritesPoint) {
    // The set-up script generates one; without it this check would silently not run.
    const char* name = decimalCommaLocale();
    ASSERT_NE(name, nullptr) << "no locale with a decimal comma (scripts/install-deps.sh makes de_DE.UTF-8)";
    testsupport::ScratchDir dir;
    NoteTrack track;
    track.setBeatMapEntry(0, 11025, 1, 2, 0, 0);
    track.chords = {14, 14, 21, -1, 2};

    // The host process switched both the C and the C++ global locale.
    std::setlocale(LC_ALL, name);
#ifdef _WIN32
    // The Windows C++ library knows only the "C" locale; the C runtime's is the one that counts.
    std::string text = sequenceText(track);
    writeSequenceText(track, dir.file("song.txt"));
#else
    std::locale previous = std::locale::global(std::locale(name));
    std::string text = sequenceText(track);
    writeSequenceText(track, dir.file("song.txt"));
    std::locale::global(previous);
#endif
    std::setlocale(LC_ALL, "C");

    EXPECT_EQ(text, "{0, C}{1, G}{1.5, }{2, c}");
    EXPECT_EQ(testsupport::readFile(dir.file("song.txt")), "{0, C}{1, G}{1.5, }{2, c}");
}

TEST(WriteSequenceText, WritesExactlyTheTextAndTruncates) {
    testsupport::ScratchDir dir;
    std::string path = dir.file("song.txt");
    testsupport::writeFile(path, std::string(500, 'x'));
    NoteTrack track;
    track.setBeatMapEntry(0, 11025, 1, 2, 0, 0);
    track.chords = {14, 14, 21, -1, 2};
    writeSequenceText(track, path);
    EXPECT_EQ(testsupport::readFile(path), "{0, C}{1, G}{1.5, }{2, c}");
}

TEST(WriteSequenceText, AllNoChordGivesAnEmptyFile) {
    testsupport::ScratchDir dir;
    std::string path = dir.file("song.txt");
    NoteTrack track;
    track.chords = {-1, -1};
    writeSequenceText(track, path);
    struct stat st{};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
}

TEST(WriteSequenceText, UnwritablePathIsSilent) {
    testsupport::ScratchDir dir;
    std::string path = dir.file("missing/song.txt");
    NoteTrack track;
    track.chords = {14};
    EXPECT_NO_THROW(writeSequenceText(track, path));
    struct stat st{};
    EXPECT_NE(stat(path.c_str(), &st), 0);
}

}  // namespace
}  // namespace kalderin
