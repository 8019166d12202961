// Extra processor time of the extended analysis (chords per beat, sevenths, meter) on a
// generated 3-minute piece, given what the bar stage lends it: per audio minute, for each
// vocabulary, against the whole default analysis of the same file.
//
// usage: bench_extended_analysis [--repeat N] [--minutes M]
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "api/Engine.h"
#include "extended/ExtendedAnalysis.h"
#include "extended/ExtendedFileAnalysis.h"
#include "pipeline/AnalyseFile.h"
#include "bench/BenchFigures.h"
#include "tools/DemoPiece.h"

namespace {

using bench::cpuSeconds;
using bench::median;

}  // namespace

int main(int argc, char** argv) {
    using namespace kalderin::extended;
    int repeat = 5;
    double minutes = 3.0;
    // A trailing flag without a value is ignored; an unrecognised argument just advances by one.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--repeat") == 0) repeat = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--minutes") == 0) minutes = std::max(0.5, std::atof(argv[++i]));
    }

    tool::PieceSpec spec;
    const std::vector<std::string> cycle{"C", "G", "a", "F", "e", "d", "G", "C"};
    // Simplifies to minutes × bpm / beatsPerBar; at 120 bpm and four beats per bar, three minutes
    // give 90 bars.
    const int bars = static_cast<int>(minutes * 60.0 * spec.bpm / 60.0 / spec.beatsPerBar);
    spec.chords.clear();
    for (int b = 0; b < bars; ++b) spec.chords.push_back(cycle[static_cast<size_t>(b) % cycle.size()]);
    // Mono at 22050 Hz, so audioMinutes below needs no division by channels.
    spec.rate = 22050;
    spec.channels = 1;
    const tool::Piece piece = tool::synthesisePiece(spec);
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_extended_analysis.wav";
    if (!tool::writeWavFile(path, piece.samples, piece.rate, piece.channels)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    const double audioMinutes = static_cast<double>(piece.samples.size()) / piece.rate / 60.0;

    std::vector<double> plain, observed;
    IntermediatesKeeper keeper;
    // Each repeat times the plain analysis, then the same analysis with the keeper attached;
    // comparing the two medians shows what lending the intermediates costs.
    for (int r = 0; r < repeat; ++r) {
        double t0 = cpuSeconds();
        kalderin::analyseFile(kalderin::analysisKey(path));
        double t1 = cpuSeconds();
        // Cleared before each observed run, so after the loop it holds the last run's
        // intermediates, or nothing if none were lent.
        keeper.kept.reset();
        kalderin::analyseFile(kalderin::analysisKey(path), &keeper);
        double t2 = cpuSeconds();
        plain.push_back(t1 - t0);
        observed.push_back(t2 - t1);
    }
    // The file can go now: the extended runs below work only on the kept intermediates.
    std::remove(path.c_str());
    if (!keeper.kept) {
        std::fprintf(stderr, "the analysis lent nothing\n");
        return 1;
    }

    std::printf("piece: %.2f audio minutes, %zu beats; median of %d runs, processor seconds\n", audioMinutes,
                keeper.kept->beatGrid.size(), repeat);
    std::printf("default analysis                 %8.4f s  (%.4f s per audio minute)\n", median(plain),
                median(plain) / audioMinutes);
    std::printf("default analysis with observer   %8.4f s  (%.4f s per audio minute)\n", median(observed),
                median(observed) / audioMinutes);
    // Every repeat reruns the extended analysis on the same kept intermediates, so only its own
    // cost is timed; the chord count comes from the last run.
    for (Vocabulary v : {Vocabulary::MajMin, Vocabulary::Sevenths}) {
        ExtendedOptions options;
        options.vocabulary = v;
        std::vector<double> times;
        size_t chords = 0;
        for (int r = 0; r < repeat; ++r) {
            double t0 = cpuSeconds();
            ExtendedResult result = analyseExtended(*keeper.kept, options);
            times.push_back(cpuSeconds() - t0);
            chords = result.chords.size();
        }
        std::printf("extended analysis, %-9s     %8.4f s  (%.4f s per audio minute; target 0.05), %zu chords\n",
                    v == Vocabulary::MajMin ? "majmin" : "sevenths", median(times), median(times) / audioMinutes, chords);
    }
    return 0;
}
