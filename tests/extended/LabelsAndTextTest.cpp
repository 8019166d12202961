// Chord and key labels with transposition, and the JSON and lab texts.
#include <gtest/gtest.h>

#include <clocale>

#include "extended/ExtendedText.h"
#include "extended/HarteLabel.h"

namespace {

using namespace kalderin::extended;
using Q = ChordQuality;

// Each case checks chordLabel two ways that must agree: with root and bass shifted here and a
// transpose of 0, and with the unshifted chord plus the transpose amount. A bass of -1 gives no
// slash part. The bass is named as an interval from the root: A minor over C gives (0 - 9 + 12) %
// 12 = 3, which is "b3".
TEST(HarteLabel, ChordLabels) {
    struct Case {
        ChordState chord;
        int bass;
        int transpose;
        const char* label;
    };
    const Case cases[] = {
        {{Q::Major, 0}, 0, 0, "C:maj"},       {{Q::Minor, 9}, 9, 0, "A:min"},
        {{Q::Dominant7, 7}, 7, 0, "G:7"},     {{Q::Major7, 0}, 0, 0, "C:maj7"},
        {{Q::Minor7, 9}, 9, 0, "A:min7"},     {{}, -1, 3, "N"},
        {{Q::Major, 0}, 4, 0, "C:maj/3"},     {{Q::Minor, 9}, 0, 0, "A:min/b3"},
        {{Q::Major, 0}, 7, 0, "C:maj/5"},     {{Q::Dominant7, 7}, 5, 0, "G:7/b7"},
        {{Q::Major7, 0}, 11, 0, "C:maj7/7"},  {{Q::Major, 0}, 0, 2, "D:maj"},
        {{Q::Minor, 11}, 11, 1, "C:min"},     {{Q::Major, 0}, 4, -1, "B:maj/3"},
        {{Q::Major, 0}, -1, 0, "C:maj"},
    };
    for (const Case& c : cases) {
        ChordState moved = c.chord;
        int bass = c.bass;
        // The double modulo keeps negative shifts within 0..11: C (0) moved by -1 gives (-1 % 12 +
        // 12) % 12 = 11, which is B. The no-chord state has no root to move.
        if (moved.quality != Q::None) moved.root = ((moved.root + c.transpose) % 12 + 12) % 12;
        if (bass >= 0) bass = ((bass + c.transpose) % 12 + 12) % 12;
        EXPECT_EQ(chordLabel(moved, bass, 0), c.label);
        EXPECT_EQ(chordLabel(c.chord, c.bass, c.transpose), c.label);
    }
}

TEST(HarteLabel, KeysAndCapo) {
    EXPECT_EQ(keyLabel(0, 0), "C:maj");
    // In these keys a value of 12 or more labels as minor: 12 + 9 gives A:min. In the next check,
    // G (7) moved by 7 wraps to 14 % 12 = 2, which is D.
    EXPECT_EQ(keyLabel(12 + 9, 0), "A:min");
    EXPECT_EQ(keyLabel(7, 7), "D:maj");
    // Sounding D with a capo on fret 2 is played as a C shape.
    EXPECT_EQ(chordLabel({Q::Major, 2}, 2, transposeForCapo(2)), "C:maj");
    // A pitch class of -1 wraps to 11, so it is named B.
    EXPECT_EQ(pitchClassName(-1), "B");
}

// Builds a result with two chords: a no-chord segment from the default start 0 to 0.5 with bar 0,
// then A minor seventh over C from 0.5 to 2.25.
ExtendedResult sample() {
    ExtendedResult r;
    r.key = "C:maj";
    r.meter = 4;
    r.meterDetected = 8;
    r.beats = {0.5, 1.0};
    r.downbeats = {0.5};
    ExtendedChord n;
    n.end = 0.5;
    n.label = "N";
    n.confidence = 1.0;
    n.beat = 1;
    ExtendedChord c;
    c.start = 0.5;
    c.end = 2.25;
    c.label = "A:min7/b3";
    c.chord = {Q::Minor7, 9};
    c.bass = 0;
    c.confidence = 0.8766;
    c.bar = 1;
    c.beat = 1;
    r.chords = {n, c};
    return r;
}

// Numbers are written with three decimals, so 0.8766 becomes 0.877. meterDetected is written as
// "meter_spec", and the no-chord entry has null root, quality and bass. The lab text has one
// "start end label" line for each chord.
TEST(ExtendedText, JsonAndLab) {
    const ExtendedResult r = sample();
    EXPECT_EQ(resultJson(r),
              "{\"key\": \"C:maj\", \"meter\": 4, \"meter_spec\": 8, \"beats\": [0.500, 1.000], \"downbeats\": [0.500], "
              "\"chords\": [\n  {\"start\": 0.000, \"end\": 0.500, \"label\": \"N\", \"root\": null, \"quality\": null, "
              "\"bass\": null, \"confidence\": 1.000, \"bar\": 0, \"beat\": 1},\n  {\"start\": 0.500, \"end\": 2.250, "
              "\"label\": \"A:min7/b3\", \"root\": \"A\", \"quality\": \"min7\", \"bass\": \"C\", \"confidence\": 0.877, "
              "\"bar\": 1, \"beat\": 1}]}");
    EXPECT_EQ(resultLab(r), "0.000 0.500 N\n0.500 2.250 A:min7/b3\n");
}

TEST(ExtendedText, NumbersAndEscapes) {
    // A locale with a decimal comma must not change the text.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = old ? old : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(fixedNumber(1.5, 3), "1.500");
    // The locale name is copied into saved because the pointer from the first setlocale call can
    // be overwritten by the next call. Restoring it keeps later checks under the previous numeric
    // locale.
    std::setlocale(LC_NUMERIC, saved.c_str());
    // A value that rounds to zero is printed without a minus sign.
    EXPECT_EQ(fixedNumber(-0.0001, 3), "0.000");
    EXPECT_EQ(fixedNumber(2.0, 0), "2");
    EXPECT_EQ(jsonQuoted("a\"b\\c\n"), "\"a\\\"b\\\\c\\u000a\"");
}

}  // namespace
