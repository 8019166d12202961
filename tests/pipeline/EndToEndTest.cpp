// Whole analyses of synthesised pieces, through the library's exports as a host
// calls them, and through the driver for the failure texts hosts never see.
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "api/FileRef.h"
#include "api/ProgressState.h"
#include "audio/WaveSource.h"
#include "pipeline/AnalyseFile.h"
#include "pipeline/Pipeline.h"
#include "tests/support/EngineProcess.h"
#include "tests/support/TestFiles.h"
#include "tools/DemoPiece.h"
#include "tools/SequenceFormats.h"

namespace {

using testsupport::EngineApi;
using testsupport::ScratchDir;

// Synthesises the spec, writes it as WAVE under dir and returns the path. When out is given, the
// piece is moved into it so the caller can read its bar starts. EXPECT is used rather than ASSERT
// because fatal assertions cannot return from a function that returns a value.
std::string writePiece(const ScratchDir& dir, const std::string& name, const tool::PieceSpec& spec,
                       tool::Piece* out = nullptr) {
    tool::Piece piece = tool::synthesisePiece(spec);
    std::string path = dir.file(name);
    EXPECT_TRUE(tool::writeWavFile(path, piece.samples, piece.rate, piece.channels));
    if (out) *out = std::move(piece);
    return path;
}

// The failure text the driver raises for a file, or "" when it succeeds.
std::string pipelineError(const std::string& path) {
    using namespace kalderin;
    TPtr<WaveSource> source = makeT<WaveSource>(0);
    // The pipeline runs from position 0 to source->length(), which is the whole file.
    EXPECT_EQ(source->open(makeT<FileRef>(path)), 0);
    TPtr<GeneralAnalysis> general;
    TPtr<PitchCurveSet> curves;
    TPtr<NoteTrack> result;
    std::vector<double> tempi;
    // Clears any cancel left over from an earlier run, so it does not end this run at once.
    progress().cancelRequested = 0;
    try {
        runPipeline(1, source, 0, source->length(), path, general, curves, result, tempi);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(EndToEnd, ChordsComeBackAtTheirBars) {
    ScratchDir dir;
    tool::PieceSpec spec;
    spec.rate = 44100;
    spec.channels = 2;
    spec.chords = {"C", "G", "a", "F", "C", "F", "G", "C", "d", "G", "e", "a"};
    tool::Piece piece;
    std::string path = writePiece(dir, "piece.wav", spec, &piece);

    std::string out = testsupport::runInFreshEngine(dir.path(), [&](const EngineApi& api) {
        std::ostringstream s;
        // Processes the same path twice and reads percents in between. The test then expects 0 for
        // the first call, 0 for progress after a finished analysis, and 1 for the second call on
        // the same file.
        s << api.process(path.c_str()) << "\n" << api.percents() << "\n" << api.process(path.c_str()) << "\n";
        s << api.getSequence(path.c_str());
        return s.str();
    });
    std::istringstream in(out);
    int first = 99, percent = 99, second = 99;
    std::string sequence;
    in >> first >> percent >> second;
    // Skips the newline after the third number so getline reads the sequence text.
    in.ignore();
    std::getline(in, sequence);
    ASSERT_EQ(first, 0) << out;
    EXPECT_EQ(percent, 0);
    EXPECT_EQ(second, 1);

    auto items = tool::parseSequence(sequence);
    ASSERT_TRUE(items.has_value()) << sequence;
    // Compare beat by beat: the chord in force in the middle of each beat.
    double beat = 60.0 / spec.bpm;
    int right = 0, total = 0;
    for (size_t b = 0; b < spec.chords.size(); ++b) {
        for (int k = 0; k < spec.beatsPerBar; ++k) {
            double t = piece.barStarts[b] + beat * (k + 0.5);
            std::string found;
            for (const auto& item : *items)
                if (item.time <= t) found = item.name;
            right += found == spec.chords[b];
            ++total;
        }
    }
    // Integer division: 48 beats, for example, need at least 36 correct.
    EXPECT_GE(right, total * 3 / 4) << sequence;
}

TEST(EndToEnd, FilesWithoutBeatsOrHarmonicChangeFailWithTheirText) {
    ScratchDir dir;
    std::string silent = dir.file("silent.wav");
    // Five seconds of silence; the short file is only a 0.2-second sine.
    testsupport::writeWav16(silent, std::vector<int16_t>(22050 * 5, 0), 22050, 1);
    std::string shortFile = dir.file("short.wav");
    testsupport::writeWav16(shortFile, testsupport::sine(220.0, 0.2, 22050, 8000), 22050, 1);

    // A click track: the beats are plain, but there is no harmony at all, so nothing
    // ever changes from one beat to the next.
    std::vector<int16_t> clicks(22050 * 20, 0);
    // A click every 11025 samples, which is half a second at 22050 Hz, starting at sample 1000.
    // That gives 40 clicks across the 441000 samples.
    for (size_t i = 1000; i < clicks.size(); i += 11025) clicks[i] = 30000;
    std::string unchanging = dir.file("clicks.wav");
    testsupport::writeWav16(unchanging, clicks, 22050, 1);

    const std::pair<std::string, std::string> cases[] = {
        {silent, "Cannot detect beats"},
        {shortFile, "Cannot detect beats"},
        {unchanging, "Cannot detect bars"},
    };
    for (const auto& [path, text] : cases) EXPECT_EQ(pipelineError(path), text) << path;

    std::string out = testsupport::runInFreshEngine(dir.path(), [&](const EngineApi& api) {
        std::ostringstream s;
        for (const auto& c : cases) s << api.process(c.first.c_str()) << " " << api.percents() << " ["
                                      << api.getSequence(c.first.c_str()) << "] ";
        return s.str();
    });
    // For each case the test expects process to give -1, progress to be back at 0 and the sequence
    // to be empty.
    EXPECT_EQ(out, "-1 0 [] -1 0 [] -1 0 [] ");
}

TEST(EndToEnd, CancellingDuringEachStageRecordsNothing) {
    ScratchDir dir;
    tool::PieceSpec spec;
    spec.rate = 22050;
    spec.channels = 1;
    spec.chords = {"C", "a", "F", "G", "C", "a", "F", "G"};
    std::string path = writePiece(dir, "cancel.wav", spec);

    std::string out = testsupport::runInFreshEngine(dir.path(), [&](const EngineApi& api) {
        std::ostringstream s;
        // Percent thresholds inside the front end's two loops, beats, bars and chords.
        for (int threshold : {1, 13, 26, 51, 76}) {
            std::atomic<bool> done{false};
            // The watcher spins until progress reaches the threshold or until process has
            // returned, and then cancels either way. The done flag keeps it from spinning forever
            // if the analysis finishes below the threshold.
            std::thread watcher([&] {
                while (!done && api.percents() < threshold) {
                }
                api.cancel();
            });
            int code = api.process(path.c_str());
            done = true;
            watcher.join();
            // Each cancelled run is expected to print -1, progress 0 and an empty sequence.
            s << code << " " << api.percents() << " [" << api.getSequence(path.c_str()) << "]\n";
        }
        // Progress only climbs, and the next analysis runs normally.
        std::atomic<bool> done{false};
        int previous = 0, highest = 0;
        bool monotonic = true;
        std::thread watcher([&] {
            while (!done) {
                int p = api.percents();
                // A drop to 0 is allowed because progress returns to 0 when the analysis ends; any
                // other drop marks progress as not monotonic.
                if (p < previous && p != 0) monotonic = false;
                previous = p;
                highest = std::max(highest, p);
            }
        });
        int code = api.process(path.c_str());
        done = true;
        watcher.join();
        // highest must reach 90 to show the watcher saw progress near the end; otherwise the
        // highest value seen is printed.
        s << code << " " << api.percents() << " " << (monotonic ? "monotonic" : "not monotonic") << " "
          << (highest >= 90 ? "high" : "low:" + std::to_string(highest)) << " "
          << (std::string(api.getSequence(path.c_str())).empty() ? "empty" : "text") << "\n";
        return s.str();
    });
    EXPECT_EQ(out,
              "-1 0 []\n"
              "-1 0 []\n"
              "-1 0 []\n"
              "-1 0 []\n"
              "-1 0 []\n"
              "0 0 monotonic high text\n");
}

TEST(EndToEnd, AnObserverSeesTheStepsInOrder) {
    ScratchDir dir;
    tool::PieceSpec spec;
    spec.rate = 22050;
    spec.channels = 1;
    spec.chords = {"C", "a", "F", "G"};
    const std::string path = writePiece(dir, "steps.wav", spec);
    struct Recorder : kalderin::AnalysisObserver {
        std::vector<kalderin::AnalysisStep> steps;
        // Records each step in the order the analysis announces it.
        void stepBegins(kalderin::AnalysisStep step) override { steps.push_back(step); }
    } recorder;
    // Cleared so that a cancel left over from an earlier test does not stop this analysis.
    kalderin::progress().cancelRequested = 0;
    kalderin::AnalysisOutcome outcome = kalderin::analyseFile(path, &recorder);
    ASSERT_EQ(outcome.openResult, 0);
    ASSERT_TRUE(outcome.result);
    using kalderin::AnalysisStep;
    EXPECT_EQ(recorder.steps, (std::vector<AnalysisStep>{AnalysisStep::Reading, AnalysisStep::FrontEnd, AnalysisStep::Beats,
                                                         AnalysisStep::Bars, AnalysisStep::Chords, AnalysisStep::Finished}));
}
