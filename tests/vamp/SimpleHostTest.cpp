// The plug-in in a real Vamp host (the SDK's vamp-simple-host): for a 16-bit WAVE
// file it reports the chords of the engine's chord text at the same bar times, and
// beats, bars and bass notes that agree with them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/EngineProcess.h"
#include "tests/support/TestFiles.h"
#include "tools/DemoPiece.h"
#include "tools/SequenceFormats.h"

namespace {

struct HostFeature {
    double time = 0;
    double duration = -1;
    std::vector<double> values;
    std::string label;
};

// Runs `vamp-simple-host kalderin:kalderin:OUTPUT FILE` with the build's plug-in folder.
std::string runHost(const std::string& output, const std::string& file) {
    const std::string command = "VAMP_PATH='" KALDERIN_VAMP_DIR "' vamp-simple-host kalderin:kalderin:" + output + " '" +
                                file + "' 2>/dev/null";
    std::string out;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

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

TEST_F(SimpleHost, ListsThePluginWithItsFourOutputs) {
    const std::string command = "VAMP_PATH='" KALDERIN_VAMP_DIR "' vamp-simple-host --list-outputs 2>/dev/null";
    std::string out;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    for (const char* id : {"vamp:kalderin:kalderin:chords", "vamp:kalderin:kalderin:beats", "vamp:kalderin:kalderin:bars",
                           "vamp:kalderin:kalderin:bassnotes"})
        EXPECT_NE(out.find(id), std::string::npos) << id << "\n" << out;
}

}  // namespace
