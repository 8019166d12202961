// Whole analyses through the library's exports: a 3-minute MP3 and the same audio as
// WAV, and a 10-minute MP3. Prints seconds per minute of audio, the speed against a
// bare decode of the same MP3, and the peak resident memory of each analysis.
#include <dlfcn.h>
#include <mpg123.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "processor/api/Kalderin.h"
#include "tools/DemoPiece.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

std::string libraryPath(const char* argv0) {
    if (const char* env = std::getenv("KALDERIN_LIBRARY"); env && *env) return env;
    return (std::filesystem::absolute(argv0).parent_path().parent_path() / "lib" / "libKalderin.so").string();
}

// Decodes the whole MP3 with libmpg123 alone; returns the seconds it took.
double bareDecode(const std::string& path) {
    mpg123_init();
    int err = 0;
    mpg123_handle* h = mpg123_new(nullptr, &err);
    if (!h || mpg123_open(h, path.c_str()) != MPG123_OK) return -1.0;
    std::vector<unsigned char> buffer(1 << 16);
    size_t done = 0;
    auto t0 = Clock::now();
    while (true) {
        int r = mpg123_read(h, buffer.data(), buffer.size(), &done);
        if (r != MPG123_OK && r != MPG123_NEW_FORMAT) break;
    }
    auto t1 = Clock::now();
    mpg123_close(h);
    mpg123_delete(h);
    return seconds(t0, t1);
}

struct Run {
    int code = 0;
    double seconds = 0.0;
    long peakKb = 0;
};

// Child mode: analyse one file through the freshly loaded library and print
// "code seconds". Run through exec so the peak memory is this analysis's alone.
int analyseOne(const std::string& library, const std::string& path) {
    void* handle = dlopen(library.c_str(), RTLD_NOW);
    if (!handle) return 3;
    auto process = reinterpret_cast<Kalderin_process_fn>(dlsym(handle, "Kalderin_process"));
    auto t0 = Clock::now();
    int code = process(path.c_str());
    std::printf("%d %.6f\n", code, seconds(t0, Clock::now()));
    return 0;
}

// One analysis in a new process with its own temporary directory, so the cache is
// cold and nothing of this process's memory is counted.
Run analyseInChild(const std::string& self, const std::string& path, const std::string& tmpdir) {
    int fds[2];
    if (pipe(fds) != 0) return {-99, 0, 0};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        setenv("TMPDIR", tmpdir.c_str(), 1);
        execl(self.c_str(), self.c_str(), "--analyse-one", path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char line[64] = {};
    ssize_t n = read(fds[0], line, sizeof line - 1);
    close(fds[0]);
    int status = 0;
    struct rusage usage{};
    wait4(pid, &status, 0, &usage);
    Run run;
    if (n <= 0 || std::sscanf(line, "%d %lf", &run.code, &run.seconds) != 2) run.code = -99;
    run.peakKb = usage.ru_maxrss;
    return run;
}

bool encodeMp3(const std::string& wav, const std::string& mp3) {
    std::string command = "lame --quiet -b 192 '" + wav + "' '" + mp3 + "'";
    return std::system(command.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string library = libraryPath(argv[0]);
    if (argc == 3 && std::string(argv[1]) == "--analyse-one") return analyseOne(library, argv[2]);
    std::string self = std::filesystem::canonical("/proc/self/exe").string();
    std::string dir = (std::filesystem::temp_directory_path() / ("kalderin-bench-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);

    tool::PieceSpec spec;
    spec.rate = 44100;
    spec.channels = 2;
    std::vector<std::string> pattern = spec.chords;
    spec.chords.clear();
    while (spec.chords.size() < 90) spec.chords.insert(spec.chords.end(), pattern.begin(), pattern.end());
    spec.chords.resize(90);  // 90 bars of 2 s: three minutes
    std::printf("synthesising and encoding test audio...\n");
    std::string wav3 = dir + "/three.wav", mp33 = dir + "/three.mp3";
    std::string wav10 = dir + "/ten.wav", mp310 = dir + "/ten.mp3";
    double minutes3 = 0.0;
    {
        tool::Piece piece = tool::synthesisePiece(spec);
        tool::writeWavFile(wav3, piece.samples, piece.rate, piece.channels);
        std::vector<int16_t> ten;
        size_t tenLength = static_cast<size_t>(600) * 44100 * 2;
        while (ten.size() < tenLength) ten.insert(ten.end(), piece.samples.begin(), piece.samples.end());
        ten.resize(tenLength);
        tool::writeWavFile(wav10, ten, 44100, 2);
        minutes3 = piece.samples.size() / 2.0 / 44100.0 / 60.0;
    }
    if (!encodeMp3(wav3, mp33) || !encodeMp3(wav10, mp310)) {
        std::fprintf(stderr, "lame failed\n");
        return 1;
    }

    struct Case {
        const char* name;
        std::string path;
        double minutes;
    } cases[] = {{"3-minute MP3", mp33, minutes3}, {"3-minute WAV", wav3, minutes3}, {"10-minute MP3", mp310, 10.0}};

    double decode3 = bareDecode(mp33);
    std::printf("bare libmpg123 decode of the 3-minute MP3: %.3f s (%.4f s per minute)\n", decode3, decode3 / minutes3);
    for (const Case& c : cases) {
        std::string tmp = dir + "/tmp-" + std::to_string(&c - cases);
        std::filesystem::create_directories(tmp);
        Run run = analyseInChild(self, c.path, tmp);
        std::printf("%-14s code %d  %.3f s  %.4f s per minute  %.1fx real time", c.name, run.code, run.seconds,
                    run.seconds / c.minutes, c.minutes * 60.0 / run.seconds);
        if (c.path == mp33) std::printf("  %.2fx the bare decode", run.seconds / decode3);
        std::printf("  peak RSS %.1f MB\n", run.peakKb / 1024.0);
    }
    std::printf("targets: 3-minute MP3 at least 40x real time; 10-minute MP3 under 80 MB peak RSS\n");
    std::filesystem::remove_all(dir);
    return 0;
}
