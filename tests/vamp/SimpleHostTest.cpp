// The plug-in in a real Vamp host (the SDK's vamp-simple-host): for a 16-bit WAVE
// file it reports the chords of the engine's chord text at the same bar times, and
// beats, bars and bass notes that agree with them; its per-beat outputs are those of
// "kalderin --extended" for the same file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/EngineProcess.h"
#include "tests/support/TestFiles.h"
#include "tests/support/posix/CommandOutput.h"
#include "tools/DemoPiece.h"
#include "tools/SequenceFormats.h"

namespace {

struct HostFeature {
    double time = 0;
    double duration = -1;
    std::vector<double> values;
    std::string label;
};

// Standard output of `vamp-simple-host ARGUMENTS` with the build's plug-in folder.
std::string simpleHost(const std::string& arguments) {
    return testsupport::runCommand("VAMP_PATH='" KALDERIN_VAMP_DIR "' vamp-simple-host " + arguments + " 2>/dev/null")
        .output;
}

// Runs `vamp-simple-host kalderin:kalderin:OUTPUT FILE`.
std::string runHost(const std::string& output, const std::string& file) {
    return simpleHost("kalderin:kalderin:" + output + " '" + file + "'");
}

// Standard output of the command-line tool with `arguments`.
std::string runTool(const std::string& arguments) {
    return testsupport::runCommand(testsupport::toolCommand(arguments) + " 2>/dev/null").output;
}

struct LabLine {
    double start = 0, end = 0;
    std::string label;
};

std::vector<LabLine> parseLab(const std::string& text) {
    std::vector<LabLine> lines;
    std::istringstream in(text);
    for (LabLine l; in >> l.start >> l.end >> l.label;) lines.push_back(l);
    return lines;
}

// The numbers of the JSON array after `"name": [`.
std::vector<double> jsonNumbers(const std::string& json, const std::string& name) {
    std::vector<double> out;
    const size_t at = json.find("\"" + name + "\": [");
    if (at == std::string::npos) return out;
    const char* p = json.c_str() + json.find('[', at) + 1;
    for (;;) {
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        if (end == p) break;
        out.push_back(v);
        p = end;
        while (*p == ',' || *p == ' ') ++p;
    }
    return out;
}

// The JSON's string field `"name": "..."`, or "(none)".
std::string jsonString(const std::string& json, const std::string& name) {
    const std::string head = "\"" + name + "\": \"";
    const size_t at = json.find(head);
    if (at == std::string::npos) return "(none)";
    const size_t from = at + head.size();
    return json.substr(from, json.find('"', from) - from);
}

// The tool prints three decimals; the host's times lie on the analysis grid.
constexpr double kPrintedRounding = 0.0005 + 1e-9;

// Feature lines: " SECONDS[, DURATION]: [VALUE...] [LABEL]".
std::vector<HostFeature> parseFeatures(const std::string& text) {
    std::vector<HostFeature> features;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        HostFeature f;
        char* end = nullptr;
        f.time = std::strtod(line.c_str(), &end);
        if (end == line.c_str()) continue;
        if (*end == ',') f.duration = std::strtod(end + 1, nullptr);
        std::istringstream rest(line.substr(colon + 1));
        for (std::string word; rest >> word;) {
            char* wordEnd = nullptr;
            const double v = std::strtod(word.c_str(), &wordEnd);
            if (f.label.empty() && *wordEnd == '\0') f.values.push_back(v);
            else f.label += (f.label.empty() ? "" : " ") + word;
        }
        features.push_back(f);
    }
    return features;
}

class SimpleHost : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v vamp-simple-host >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "vamp-simple-host is not installed (scripts/install-deps.sh)";
    }
    std::string writePiece(const tool::PieceSpec& spec, const std::string& name) {
        const tool::Piece piece = tool::synthesisePiece(spec);
        const std::string path = dir.file(name);
        EXPECT_TRUE(tool::writeWavFile(path, piece.samples, piece.rate, piece.channels));
        return path;
    }
    // The engine's chord text for the file, through the exports as any host gets it.
    std::string engineText(const std::string& path) {
        std::filesystem::create_directories(dir.file("tmp"));
        return testsupport::runInFreshEngine(dir.file("tmp"), [&](const testsupport::EngineApi& api) {
            return api.process(path.c_str()) == 0 ? std::string(api.getSequence(path.c_str())) : std::string("failed");
        });
    }
    testsupport::ScratchDir dir;
};

TEST_F(SimpleHost, ChordsAreTheEngineTextsChordsAtTheSameBarTimes) {
    struct Piece {
        int rate, channels;
        double bpm;
        int beatsPerBar;
    };
    for (const Piece& p : {Piece{44100, 2, 120.0, 4}, Piece{22050, 1, 96.0, 3}, Piece{48000, 2, 132.0, 4}}) {
        SCOPED_TRACE(testing::Message() << p.rate << " Hz, " << p.channels << " channels");
        tool::PieceSpec spec;
        spec.rate = p.rate;
        spec.channels = p.channels;
        spec.bpm = p.bpm;
        spec.beatsPerBar = p.beatsPerBar;
        spec.chords = {"C", "G", "a", "F", "C", "G", "F", "C", "d", "G", "e", "a"};
        const std::string path = writePiece(spec, "piece" + std::to_string(p.rate) + ".wav");
        const std::string text = engineText(path);
        const auto items = tool::parseSequence(text);
        ASSERT_TRUE(items && !items->empty()) << text;

        // One label per bar; the text names only the changes, and a leading "no chord" not at all.
        const auto bars = parseFeatures(runHost("chords", path));
        ASSERT_FALSE(bars.empty());
        std::vector<tool::ChordItem> changes;
        for (const HostFeature& bar : bars) {
            const std::string name = bar.label == "N" ? "" : bar.label;
            if ((changes.empty() && name.empty()) || (!changes.empty() && changes.back().name == name)) continue;
            changes.push_back({bar.time, name});
        }
        ASSERT_EQ(changes.size(), items->size()) << text;
        for (size_t i = 0; i < changes.size(); ++i) {
            EXPECT_EQ(changes[i].name, (*items)[i].name) << i;
            // The text prints six significant digits: the same time within their rounding.
            const double t = (*items)[i].time;
            const double textUnit = t > 0 ? std::pow(10.0, std::floor(std::log10(t)) - 5) : 1e-6;
            EXPECT_NEAR(changes[i].time, t, 0.5 * textUnit + 1e-9) << i;
            // And the host's time is the bar's sample on the analysis grid, to well within a sample.
            const double sample = changes[i].time * 22050.0;
            EXPECT_NEAR(sample, std::round(sample), 0.01) << i;
        }
    }
}

TEST_F(SimpleHost, BarsBeatsAndBassNotesAgreeWithTheChords) {
    tool::PieceSpec spec;
    spec.chords = {"C", "F", "G", "C", "a", "d", "G", "C"};
    const std::string path = writePiece(spec, "piece.wav");
    const auto chords = parseFeatures(runHost("chords", path));
    const auto bars = parseFeatures(runHost("bars", path));
    const auto beats = parseFeatures(runHost("beats", path));
    const auto bass = parseFeatures(runHost("bassnotes", path));
    ASSERT_FALSE(chords.empty());
    ASSERT_GE(bars.size(), chords.size());
    ASSERT_GT(bars.size(), 4u);
    for (size_t i = 0; i < chords.size(); ++i) {
        EXPECT_DOUBLE_EQ(bars[i].time, chords[i].time) << i;
        ASSERT_EQ(bars[i].values.size(), 1u);
        EXPECT_GE(bars[i].values[0], 1);
    }
    // At 120 per minute beats are half a second apart, and a bar lasts its beats: over
    // the music, that is from the first full bar to the start of the one before the last
    // (the stretch before holds the beats before the first bar; around the music's end
    // the tracker has no steady beat to follow).
    ASSERT_GT(beats.size(), 20u);
    size_t checked = 0;
    for (size_t i = 1; i < beats.size(); ++i)
        if (beats[i].time <= bars[bars.size() - 2].time) {
            EXPECT_NEAR(beats[i].time - beats[i - 1].time, 0.5, 0.05) << i << " at " << beats[i].time;
            ++checked;
        }
    EXPECT_GT(checked, 20u);
    for (size_t i = 1; i + 2 < bars.size(); ++i)
        EXPECT_NEAR(bars[i + 1].time - bars[i].time, bars[i].values[0] * 0.5, 0.05) << i;
    // Bass notes: MIDI pitches in the bass register, with durations.
    ASSERT_FALSE(bass.empty());
    for (const HostFeature& note : bass) {
        ASSERT_EQ(note.values.size(), 1u);
        EXPECT_GE(note.values[0], 22);
        EXPECT_LE(note.values[0], 72);
        EXPECT_GT(note.duration, 0);
    }
}

TEST_F(SimpleHost, PerBeatOutputsAreThoseOfTheExtendedTool) {
    struct Piece {
        int rate, channels;
        double bpm;
        int beatsPerBar;
        std::vector<std::string> chords;
    };
    const Piece pieces[] = {
        {44100, 2, 120.0, 4, {"C", "a", "F", "G", "C", "a", "F", "G", "e", "a", "d", "G"}},
        {22050, 1, 100.0, 3, {"G", "e", "C", "D", "G", "b", "C", "D"}},
    };
    for (const Piece& p : pieces) {
        SCOPED_TRACE(testing::Message() << p.rate << " Hz, " << p.beatsPerBar << " beats per bar");
        tool::PieceSpec spec;
        spec.rate = p.rate;
        spec.channels = p.channels;
        spec.bpm = p.bpm;
        spec.beatsPerBar = p.beatsPerBar;
        spec.chords = p.chords;
        const std::string path = writePiece(spec, "beats" + std::to_string(p.rate) + ".wav");

        const auto lab = parseLab(runTool("--extended --format lab '" + path + "'"));
        const auto chords = parseFeatures(runHost("extended-chords", path));
        ASSERT_GT(lab.size(), 2u);
        ASSERT_EQ(chords.size(), lab.size());
        const auto confidence = parseFeatures(runHost("chord-confidence", path));
        ASSERT_EQ(confidence.size(), lab.size());
        for (size_t i = 0; i < lab.size(); ++i) {
            EXPECT_EQ(chords[i].label, lab[i].label) << i;
            EXPECT_NEAR(chords[i].time, lab[i].start, kPrintedRounding) << i;
            EXPECT_NEAR(chords[i].time + chords[i].duration, lab[i].end, kPrintedRounding) << i;
            // Segments follow each other without gaps.
            if (i > 0) {
                EXPECT_NEAR(chords[i - 1].time + chords[i - 1].duration, chords[i].time, 1e-6) << i;
            }
            EXPECT_DOUBLE_EQ(confidence[i].time, chords[i].time) << i;
            ASSERT_EQ(confidence[i].values.size(), 1u) << i;
        }

        const std::string json = runTool("--extended '" + path + "'");
        // Each chord object has one "confidence", in segment order.
        std::vector<double> all;
        for (size_t at = json.find("\"confidence\": "); at != std::string::npos;
             at = json.find("\"confidence\": ", at + 1))
            all.push_back(std::strtod(json.c_str() + at + 14, nullptr));
        ASSERT_EQ(all.size(), confidence.size()) << json;
        for (size_t i = 0; i < all.size(); ++i) EXPECT_NEAR(confidence[i].values[0], all[i], kPrintedRounding) << i;

        const auto downbeats = parseFeatures(runHost("downbeats", path));
        const std::vector<double> jsonDownbeats = jsonNumbers(json, "downbeats");
        ASSERT_GT(jsonDownbeats.size(), 2u) << json;
        ASSERT_EQ(downbeats.size(), jsonDownbeats.size());
        for (size_t i = 0; i < downbeats.size(); ++i) EXPECT_NEAR(downbeats[i].time, jsonDownbeats[i], kPrintedRounding) << i;

        const auto key = parseFeatures(runHost("key", path));
        ASSERT_EQ(key.size(), 1u);
        EXPECT_EQ(key[0].time, 0.0);
        EXPECT_EQ(key[0].label, jsonString(json, "key"));
    }
}

TEST_F(SimpleHost, ListsThePluginWithItsEightOutputs) {
    const std::string out = simpleHost("--list-outputs");
    for (const char* id : {"vamp:kalderin:kalderin:chords", "vamp:kalderin:kalderin:beats", "vamp:kalderin:kalderin:bars",
                           "vamp:kalderin:kalderin:bassnotes", "vamp:kalderin:kalderin:extended-chords",
                           "vamp:kalderin:kalderin:chord-confidence", "vamp:kalderin:kalderin:key",
                           "vamp:kalderin:kalderin:downbeats"})
        EXPECT_NE(out.find(id), std::string::npos) << id << "\n" << out;
}

}  // namespace
