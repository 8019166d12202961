// Files per minute of the tool's batch mode: a folder of generated pieces analysed with
// `kalderin -j 1` and with `kalderin -j 2`, each run with an empty cache of its own, so
// every file is analysed. The wall time of the whole run counts; on two cores -j 2
// should come near twice the files per minute of -j 1.
//
//   bench_batch [--files N] [--seconds S] [--repeat R]
//
// Prints one line per job count: files, wall seconds (median of R runs), files per minute,
// and the load average before and after, since other work on the machine skews the figures.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/DemoPiece.h"

namespace {

std::string toolBeside(const char* self) {
    if (const char* env = std::getenv("KALDERIN_TOOL"); env && *env) return env;
    return (std::filesystem::absolute(self).parent_path() / "kalderin").string();
}

// Runs the tool over the folder with TMPDIR = tmp; wall seconds, or -1 when it failed.
double runTool(const std::string& tool, unsigned jobs, const std::string& folder, const std::string& tmp) {
    std::filesystem::remove_all(tmp);
    std::filesystem::create_directories(tmp);
    const std::string count = std::to_string(jobs);
    std::fflush(stdout);  // or the child would print this process's buffered lines again
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("TMPDIR", tmp.c_str(), 1);
        if (!std::freopen("/dev/null", "w", stdout)) _exit(126);
        execl(tool.c_str(), tool.c_str(), "-j", count.c_str(), folder.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1.0;
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : (v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]));
}

}  // namespace

int main(int argc, char** argv) {
    int files = 8, repeat = 3;
    double seconds = 240.0;  // a song's length, so the analyses outweigh starting the processes
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--files") == 0) files = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::max(5.0, std::atof(argv[i + 1]));
        else if (std::strcmp(argv[i], "--repeat") == 0) repeat = std::max(1, std::atoi(argv[i + 1]));
    }
    const std::string tool = toolBeside(argv[0]);
    const auto root = std::filesystem::temp_directory_path() / ("kalderin-bench-batch-" + std::to_string(getpid()));
    const std::string folder = (root / "pieces").string();
    std::filesystem::create_directories(folder);

    // Pieces of the same length with different progressions and tempi, 44.1 kHz stereo WAVE.
    const std::vector<std::vector<std::string>> progressions = {
        {"C", "G", "a", "F"}, {"a", "d", "E", "a"}, {"G", "C", "D", "G"}, {"F", "B", "C", "F"},
        {"d", "g", "A", "d"}, {"e", "a", "B", "e"}, {"D", "G", "A", "D"}, {"E", "A", "B", "E"}};
    for (int i = 0; i < files; ++i) {
        tool::PieceSpec spec;
        spec.bpm = 100.0 + 4.0 * (i % 8);
        const int bars = static_cast<int>(seconds * spec.bpm / 60.0 / spec.beatsPerBar);
        spec.chords.clear();
        for (int b = 0; b < bars; ++b) spec.chords.push_back(progressions[static_cast<size_t>(i % 8)][static_cast<size_t>(b % 4)]);
        const tool::Piece piece = tool::synthesisePiece(spec);
        char name[32];
        std::snprintf(name, sizeof name, "piece%02d.wav", i);
        if (!tool::writeWavFile(folder + "/" + name, piece.samples, piece.rate, piece.channels)) {
            std::fprintf(stderr, "bench_batch: cannot write the pieces\n");
            return 1;
        }
    }

    std::printf("bench_batch: %d files of %.0f s (44.1 kHz stereo WAVE), %u cores, median of %d runs, load %s\n", files,
                seconds, std::thread::hardware_concurrency(), repeat, loadAverage().c_str());
    for (unsigned jobs : {1u, 2u}) {
        std::vector<double> times;
        for (int r = 0; r < repeat; ++r) {
            const double t = runTool(tool, jobs, folder, (root / "tmp").string());
            if (t < 0) {
                std::fprintf(stderr, "bench_batch: the tool failed with -j %u\n", jobs);
                std::filesystem::remove_all(root);
                return 1;
            }
            times.push_back(t);
        }
        const double wall = median(times);
        std::printf("  -j %u: %d files in %.2f s wall = %.1f files per minute\n", jobs, files, wall, files * 60.0 / wall);
    }
    std::printf("  load after: %s\n", loadAverage().c_str());
    std::filesystem::remove_all(root);
    return 0;
}
