// Whole analyses through the library's exports, one process per analysis: a 3-minute
// 44.1 kHz stereo piece as WAV and as MP3 (lame -V 2), and the same music repeated to
// ten minutes, as MP3 and WAV. For each file it prints the CPU seconds per minute of
// audio (median of several runs), the ratio to one bare decode of the same file
// (libmpg123 for MP3, the Audio File Library for WAV), the peak resident memory, and
// where the time goes (reading, front end, beats, bars, chords).
//
//   bench_end_to_end [--repeat N] [--baseline path/to/libKalderin.so]
//
// With --baseline, every analysis also runs with that library, interleaved with the
// built one, so both sets of figures come from the same run on the same load.
#include <audiofile.h>
#include <dlfcn.h>
#include <mpg123.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "processor/api/Kalderin.h"
#include "processor/pipeline/AnalyseFile.h"
#include "processor/result/SequenceText.h"
#include "bench/BenchFigures.h"
#include "tools/DemoPiece.h"

namespace {

using bench::cpuSeconds;
using bench::median;

// KALDERIN_LIBRARY wins when set and non-empty; otherwise the library is looked for two levels
// above the executable, under lib, so /x/build/bin/bench_end_to_end gives
// /x/build/lib/libKalderin.so.
std::string builtLibrary(const std::string& self) {
    if (const char* env = std::getenv("KALDERIN_LIBRARY"); env && *env) return env;
    return (std::filesystem::path(self).parent_path().parent_path() / "lib" / "libKalderin.so").string();
}

// The first three fields of /proc/loadavg (the 1-, 5- and 15-minute averages); if the file cannot
// be read, the strings stay empty.
std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

// Only a lower-case ".mp3" suffix counts, and the path must be longer than the suffix; every other
// path takes the WAV branches.
bool isMp3(const std::string& path) { return path.size() > 4 && path.substr(path.size() - 4) == ".mp3"; }

// ---- child modes: each prints one line on stdout ----

// Decodes the whole file with libmpg123 (MP3) or the Audio File Library (WAV) alone.
int bareDecodeChild(const std::string& path) {
    // The child times itself with its own process clock and the parent reads this figure, so
    // process start-up is left out of the bare decode, unlike the export runs, which are measured
    // by rusage.
    double t0 = cpuSeconds();
    long long frames = 0;
    if (isMp3(path)) {
        mpg123_init();
        int err = 0;
        mpg123_handle* h = mpg123_new(nullptr, &err);
        // A non-zero exit makes the parent's run.ok false, so this run adds no decode figure.
        if (!h || mpg123_open(h, path.c_str()) != MPG123_OK) return 2;
        std::vector<unsigned char> buffer(1 << 16);
        size_t done = 0;
        for (;;) {
            int r = mpg123_read(h, buffer.data(), buffer.size(), &done);
            // For MP3 this adds decoded bytes, not frames; the parent only parses the seconds, so
            // the count is informational.
            frames += static_cast<long long>(done);
            // MPG123_NEW_FORMAT arrives once the stream format is known and decoding goes on;
            // MPG123_DONE or any error ends the loop.
            if (r != MPG123_OK && r != MPG123_NEW_FORMAT) break;
        }
        mpg123_close(h);
        mpg123_delete(h);
    } else {
        AFfilehandle f = afOpenFile(path.c_str(), "r", nullptr);
        if (f == AF_NULL_FILEHANDLE) return 2;
        const int channels = afGetChannels(f, AF_DEFAULT_TRACK);
        // Room for 8192 frames of 16-bit samples across all channels, matching the frame count
        // asked of afReadFrames.
        std::vector<int16_t> buffer(static_cast<size_t>(8192 * channels));
        for (;;) {
            int got = afReadFrames(f, AF_DEFAULT_TRACK, buffer.data(), 8192);
            // Zero frames at the end and a negative value on error both stop the loop.
            if (got <= 0) break;
            frames += got;
        }
        afCloseFile(f);
    }
    // One line, "seconds count"; the parent's sscanf reads only the seconds.
    std::printf("%.6f %lld\n", cpuSeconds() - t0, frames);
    return 0;
}

// One analysis through the exports of a freshly loaded library; prints the code and
// the chord text.
int exportsChild(const std::string& library, const std::string& path) {
    // Each analysis runs in a new process that loads the library afresh, so nothing held in memory
    // by an earlier analysis carries over; RTLD_NOW makes an unresolvable library fail here with
    // exit code 3.
    void* handle = dlopen(library.c_str(), RTLD_NOW);
    if (!handle) return 3;
    auto process = reinterpret_cast<Kalderin_process_fn>(dlsym(handle, "Kalderin_process"));
    auto sequence = reinterpret_cast<Kalderin_get_sequence_fn>(dlsym(handle, "Kalderin_get_sequence"));
    // The output line is "code text", the form addExportRun parses.
    int code = process(path.c_str());
    std::printf("%d %s\n", code, sequence(path.c_str()));
    return 0;
}

// CPU time at the start of each analysis step.
class StepClock : public kalderin::AnalysisObserver {
public:
    // Marks are indexed by step value; each duration is the next step's start minus this one's, so
    // the sixth mark only closes the fifth interval.
    void stepBegins(kalderin::AnalysisStep step) override { marks[static_cast<size_t>(step)] = cpuSeconds(); }
    double marks[6] = {};
};

// One analysis through the engine's driver with the step clock; prints the CPU
// seconds of reading, front end, beats, bars and chords, then the chord text.
int stepsChild(const std::string& path) {
    StepClock clock;
    kalderin::AnalysisOutcome outcome = kalderin::analyseFile(path, &clock);
    // Exit code 2 makes run.ok false, which the parent counts as disagreeing texts.
    if (outcome.openResult != 0 || !outcome.result) return 2;
    for (int s = 0; s < 5; ++s) std::printf("%.6f ", clock.marks[s + 1] - clock.marks[s]);
    std::printf("%s\n", kalderin::sequenceText(*outcome.result).c_str());
    return 0;
}

// ---- parent ----

struct ChildRun {
    std::string out;
    double cpu = 0.0;  // user + system seconds of the whole child process
    // ru_maxrss, in kilobytes on Linux.
    long peakKb = 0;
    // True only for a normal exit with status 0.
    bool ok = false;
};

// Re-executes this program in one of its child modes, collects everything it prints through a
// pipe, then takes the resources of that child alone from wait4; a non-empty tmpdir becomes the
// child's TMPDIR, so each analysis starts with a temporary directory that no earlier run has
// written to.
ChildRun runChild(const std::string& self, const std::vector<std::string>& args, const std::string& tmpdir) {
    ChildRun run;
    int fds[2];
    // If the pipe cannot be made, the run comes back with ok false and no figures.
    if (pipe(fds) != 0) return run;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // The child mode's printf now goes into the pipe instead of the terminal.
        dup2(fds[1], STDOUT_FILENO);
        if (!tmpdir.empty()) setenv("TMPDIR", tmpdir.c_str(), 1);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(self.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(self.c_str(), argv.data());
        _exit(127);
    }
    // Without closing its own write end, the parent would never see end of file on the read below.
    close(fds[1]);
    // All output is drained before waiting, so a child with a full pipe cannot block while the
    // parent waits for it.
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) run.out.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    struct rusage usage{};
    // The rusage covers the whole child: start-up, library loading and the analysis.
    wait4(pid, &status, 0, &usage);
    // Seconds and microseconds are summed separately; 1 s 700000 µs user plus 0 s 400000 µs system
    // gives 1 + 1.1 = 2.1 s, the multiplication absorbing the microsecond carry.
    run.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    run.peakKb = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// One CPU and peak entry per export run; code and text are overwritten, so they hold the last
// run's values, and code stays -99 until a run is added.
struct Figures {
    std::vector<double> cpu;
    std::vector<double> peakMb;
    std::string text;
    int code = -99;
};

void addExportRun(Figures& f, const ChildRun& run) {
    f.cpu.push_back(run.cpu);
    f.peakMb.push_back(static_cast<double>(run.peakKb) / 1024.0);
    std::istringstream in(run.out);
    int code = -99;
    in >> code;
    // Skips the single space between the code and the chord text; the rest of the line is the
    // text.
    in.ignore(1);
    std::string text;
    std::getline(in, text);
    f.code = code;
    f.text = text;
}

// Variable bitrate quality 2; the paths are single-quoted for the shell; only exit status 0 counts
// as success.
bool encodeMp3(const std::string& wav, const std::string& mp3) {
    return std::system(("lame --quiet -V 2 '" + wav + "' '" + mp3 + "'").c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The parent re-executes itself with these mode arguments; each is recognised only with its
    // exact argument count.
    if (argc == 3 && std::strcmp(argv[1], "--bare-decode") == 0) return bareDecodeChild(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "--exports") == 0) return exportsChild(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "--steps") == 0) return stepsChild(argv[2]);

    int repeat = 5;
    std::string baseline;
    // Any other argument, or a flag missing its value, prints the usage and exits with 2.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--repeat" && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
        else if (a == "--baseline" && i + 1 < argc) baseline = argv[++i];
        else {
            std::fprintf(stderr, "usage: %s [--repeat N] [--baseline LIBRARY]\n", argv[0]);
            return 2;
        }
    }
    // The canonical path of the running executable lets execv start the same binary whatever
    // working directory or relative path it was launched with.
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    const std::string library = builtLibrary(self);
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("kalderin-bench-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);

    tool::PieceSpec spec;
    spec.rate = 44100;
    spec.channels = 2;
    std::vector<std::string> pattern = spec.chords;
    spec.chords.clear();
    while (spec.chords.size() < 90) spec.chords.insert(spec.chords.end(), pattern.begin(), pattern.end());
    spec.chords.resize(90);  // 90 bars of 2 s: three minutes
    std::printf("synthesising and encoding test audio...\n");
    const std::string wav3 = dir + "/three.wav", mp33 = dir + "/three.mp3";
    const std::string wav10 = dir + "/ten.wav", mp310 = dir + "/ten.mp3";
    double minutes3 = 0.0;
    {
        tool::Piece piece = tool::synthesisePiece(spec);
        tool::writeWavFile(wav3, piece.samples, piece.rate, piece.channels);
        std::vector<int16_t> ten;
        // 600 s × 44100 Hz × 2 channels = 52,920,000 samples; the three-minute audio is tiled and
        // truncated, so the ten-minute file ends partway through a copy.
        const size_t tenLength = static_cast<size_t>(600) * 44100 * 2;
        while (ten.size() < tenLength) ten.insert(ten.end(), piece.samples.begin(), piece.samples.end());
        ten.resize(tenLength);
        tool::writeWavFile(wav10, ten, 44100, 2);
        // Taken from the real sample count rather than assumed; 15,876,000 samples / 2 / 44100 /
        // 60 = 3.0 minutes.
        minutes3 = static_cast<double>(piece.samples.size()) / 2.0 / 44100.0 / 60.0;
    }
    if (!encodeMp3(wav3, mp33) || !encodeMp3(wav10, mp310)) {
        std::fprintf(stderr, "lame failed\n");
        return 1;
    }

    struct Case {
        const char* name;
        std::string path;
        double minutes;
    };
    const Case cases[] = {{"3-minute MP3", mp33, minutes3},
                          {"3-minute WAV", wav3, minutes3},
                          {"10-minute MP3", mp310, 10.0},
                          {"10-minute WAV", wav10, 10.0}};

    std::printf("load average at start: %s; %d runs per figure, medians of CPU time (user + system)\n",
                loadAverage().c_str(), repeat);
    bool allMet = true;
    int tmpCount = 0;
    // Each call makes a new directory tmp-0, tmp-1, …; none is reused, and all go with dir at the
    // end.
    auto freshTmp = [&]() {
        std::string tmp = dir + "/tmp-" + std::to_string(tmpCount++);
        std::filesystem::create_directories(tmp);
        return tmp;
    };
    for (const Case& c : cases) {
        std::vector<double> decode;
        Figures built, base;
        std::vector<double> stepRuns[5];
        bool textsAgree = true;
        // Within each repeat the decode, built, baseline and step runs alternate, so changes in
        // machine load fall on all of them alike.
        for (int r = 0; r < repeat; ++r) {
            ChildRun d = runChild(self, {"--bare-decode", c.path}, "");
            double seconds = 0.0;
            // A failed or unparsable decode run is dropped, so decode can hold fewer than repeat
            // values; median then gives 0 for none.
            if (d.ok && std::sscanf(d.out.c_str(), "%lf", &seconds) == 1) decode.push_back(seconds);
            addExportRun(built, runChild(self, {"--exports", library, c.path}, freshTmp()));
            if (!baseline.empty()) addExportRun(base, runChild(self, {"--exports", baseline, c.path}, freshTmp()));
            ChildRun s = runChild(self, {"--steps", c.path}, freshTmp());
            std::istringstream in(s.out);
            // If the step child failed, its five durations read as 0.
            for (int k = 0; k < 5; ++k) {
                double seconds = 0.0;
                in >> seconds;
                stepRuns[k].push_back(seconds);
            }
            in.ignore(1);
            std::string text;
            std::getline(in, text);
            // The step run's chord text must match the latest export text of the built library in
            // every repeat.
            if (!s.ok || text != built.text) textsAgree = false;
        }
        const double decodePerMinute = median(decode) / c.minutes;
        const double builtPerMinute = median(built.cpu) / c.minutes;
        // The peak is the worst run, not a median; built.peakMb gets one entry per repeat, even
        // for failed runs, so it is never empty.
        const double builtPeak = *std::max_element(built.peakMb.begin(), built.peakMb.end());
        std::printf("\n%s (%.2f audio minutes)\n", c.name, c.minutes);
        std::printf("  bare decode            %.4f s per minute\n", decodePerMinute);
        std::printf("  analysis               %.4f s per minute  %.2fx the bare decode  peak RSS %.1f MB  (code %d)\n",
                    builtPerMinute, builtPerMinute / decodePerMinute, builtPeak, built.code);
        std::printf("  steps, s per minute    reading %.4f  front end %.4f  beats %.4f  bars %.4f  chords %.4f%s\n",
                    median(stepRuns[0]) / c.minutes, median(stepRuns[1]) / c.minutes,
                    median(stepRuns[2]) / c.minutes, median(stepRuns[3]) / c.minutes,
                    median(stepRuns[4]) / c.minutes, textsAgree ? "" : "  (step run text DIFFERS)");
        if (!baseline.empty()) {
            const double basePerMinute = median(base.cpu) / c.minutes;
            const double basePeak = *std::max_element(base.peakMb.begin(), base.peakMb.end());
            std::printf("  baseline               %.4f s per minute  %.2fx the bare decode  peak RSS %.1f MB  (code %d)"
                        "  texts %s\n",
                        basePerMinute, basePerMinute / decodePerMinute, basePeak, base.code,
                        base.text == built.text ? "identical" : "DIFFER");
        }
        // Under five minutes counts as a three-minute case; with a bare decode of 0.03 s per
        // minute the MP3 must stay within 0.18, tighter than the flat 0.2.
        const bool threeMinute = c.minutes < 5.0;
        if (threeMinute && builtPerMinute > 0.2) allMet = false;
        if (threeMinute && isMp3(c.path) && builtPerMinute > 6.0 * decodePerMinute) allMet = false;
        if (!threeMinute && isMp3(c.path) && builtPeak > 64.0) allMet = false;
        // A non-zero code or a text mismatch in any case marks the whole set of targets as not
        // met.
        if (built.code != 0 || !textsAgree) allMet = false;
    }
    std::printf("\nload average at end: %s\n", loadAverage().c_str());
    std::printf("targets: 3-minute WAV and MP3 at most 0.2 s CPU per audio minute, the MP3 at most 6x one bare\n"
                "decode; 10-minute MP3 at most 64 MB peak RSS: %s\n",
                allMet ? "met" : "NOT met");
    std::filesystem::remove_all(dir);
    // The exit status is 0 whether or not the targets were met; only the printed verdict tells.
    return 0;
}
