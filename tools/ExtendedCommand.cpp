/*
 * Parses the extended analysis's options and then analyses each file in turn on a worker thread.
 * Meanwhile the calling thread draws progress and turns Ctrl-C into a cancel request. Results are
 * emitted as one JSON array, as lab text or as one MIDI file per input. Any usage error stops the
 * run with status 2 before any analysis starts. A failed file is reported and skipped, and an
 * interrupt stops the loop. JSON entries are collected so that the array is printed once, failed
 * files included.
 */
#include "tools/ExtendedCommand.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>

#include "api/Engine.h"
#include "api/ProgressState.h"
#include "extended/ExtendedFileAnalysis.h"
#include "extended/ExtendedText.h"
#include "extended/HarteLabel.h"
#include "extended/MidiFileWriter.h"
#include "tools/ConsoleHost.h"
#include "tools/HostAnalysis.h"

namespace {

using namespace kalderin::extended;

enum class Output { Json, Lab, Midi };

struct Request {
    ExtendedOptions options;
    Output output = Output::Json;
    std::string midiPath;  // -o, for one file
    std::vector<std::string> files;
};

// Parses base 10 and rejects empty text, trailing characters and values outside low to high, such
// as "3x", or "12" for a capo.
bool parseInteger(const std::string& text, int low, int high, int& value) {
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < low || v > high) return false;
    value = static_cast<int>(v);
    return true;
}

// Nullopt after printing the reason on a usage error.
std::optional<Request> parseRequest(const std::vector<std::string>& args) {
    Request r;
    bool transposed = false, capo = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option that takes a value consumes the next argument whatever it looks like, so in
        // "--transpose -3" the -3 is read as the value, not as an option.
        const bool takesValue = a == "--vocabulary" || a == "--transpose" || a == "--capo" || a == "--format" ||
                                a == "-f" || a == "-o" || a == "--output";
        if (takesValue && i + 1 >= args.size()) {
            std::fprintf(stderr, "kalderin: %s needs a value\n", a.c_str());
            return std::nullopt;
        }
        if (a == "--vocabulary") {
            const std::string& v = args[++i];
            if (v == "majmin") r.options.vocabulary = Vocabulary::MajMin;
            else if (v == "sevenths") r.options.vocabulary = Vocabulary::Sevenths;
            else {
                std::fprintf(stderr, "kalderin: unknown vocabulary '%s' (majmin or sevenths)\n", v.c_str());
                return std::nullopt;
            }
        } else if (a == "--transpose" || a == "--capo") {
            int n = 0;
            const bool isCapo = a == "--capo";
            if (!parseInteger(args[++i], isCapo ? 0 : -11, 11, n)) {
                std::fprintf(stderr, "kalderin: %s takes %s\n", a.c_str(), isCapo ? "a fret from 0 to 11" : "semitones from -11 to 11");
                return std::nullopt;
            }
            (isCapo ? capo : transposed) = true;
            r.options.transpose = isCapo ? transposeForCapo(n) : n;
        } else if (a == "--format" || a == "-f") {
            const std::string& v = args[++i];
            if (v == "json") r.output = Output::Json;
            else if (v == "lab") r.output = Output::Lab;
            else if (v == "midi") r.output = Output::Midi;
            else {
                std::fprintf(stderr, "kalderin: unknown format '%s' for --extended (json, lab or midi)\n", v.c_str());
                return std::nullopt;
            }
        } else if (a == "-o" || a == "--output") {
            r.midiPath = args[++i];
        } else if (a == "--") {
            // Everything after "--" is a file even when it starts with a dash; a lone "-" is also
            // taken as a file, through the size test below.
            r.files.insert(r.files.end(), args.begin() + static_cast<long>(i) + 1, args.end());
            break;
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "kalderin: unknown option '%s' (see kalderin --help)\n", a.c_str());
            return std::nullopt;
        } else {
            r.files.push_back(a);
        }
    }
    if (transposed && capo) {
        std::fprintf(stderr, "kalderin: give either --transpose or --capo, not both\n");
        return std::nullopt;
    }
    if (r.files.empty()) {
        std::fprintf(stderr, "kalderin: --extended needs at least one audio file\n");
        return std::nullopt;
    }
    // -o names only one file, so it needs exactly one input and MIDI output.
    if (!r.midiPath.empty() && (r.output != Output::Midi || r.files.size() != 1)) {
        std::fprintf(stderr, "kalderin: -o names the MIDI file of a single input (with --format midi)\n");
        return std::nullopt;
    }
    return r;
}

struct FileResult {
    int code = 0;  // as Kalderin_process: 0 done, -1 failed, -2 cannot open, -3 unsupported
    std::optional<ExtendedResult> result;
};

// The analysis on a worker thread, with the progress bar and Ctrl-C of the usual analysis.
FileResult analyse(const std::string& file, const ExtendedOptions& options) {
    kalderin::ProgressState& e = kalderin::progress();
    // The progress state is shared with the pipeline and reset for each file, so a cancel or count
    // left from the previous file does not carry over.
    e.cancelRequested = 0;
    e.cancelCheck = &kalderin::checkCancel;
    e.progressCounter = 0;
    FileResult out;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        try {
            ExtendedFileOutcome o = analyseFileExtended(kalderin::analysisKey(file), options);
            // Maps the open result to the process codes: 0 with a result gives 0, 0 without one
            // gives -1, 3 or more gives -3, and any other value gives -2, such as 1.
            out.code = o.openResult == 0 ? (o.result ? 0 : -1) : (o.openResult >= 3 ? -3 : -2);
            out.result = std::move(o.result);
        } catch (...) {
            out.code = -1;
        }
        done = true;
    });
    const bool terminal = tool::standardErrorIsTerminal();
    while (!done) {
        if (tool::interrupted()) e.cancelRequested = 1;
        if (terminal) {
            int total = e.progressTotal.load();
            // The percentage is clamped to 0 to 100 and shows 0 until the pipeline sets a total.
            int percent = total > 0 ? std::min(100, std::max(0, e.progressCounter.load() * 100 / total)) : 0;
            std::fprintf(stderr, "\r[extended] %3d%%  %s", percent, file.c_str());
            std::fflush(stderr);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    worker.join();
    // Eighty spaces blank the progress line so that later messages start on a clean line.
    if (terminal) std::fprintf(stderr, "\r%*s\r", 80, "");
    e.progressCounter = 0;
    return out;
}

bool writeMidi(const std::string& path, const ExtendedResult& result) {
    std::vector<uint8_t> bytes = midiFileBytes(result);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

}  // namespace

int runExtendedCommand(const std::vector<std::string>& args) {
    std::optional<Request> request = parseRequest(args);
    if (!request) return 2;
    int status = 0;
    std::vector<std::string> json;
    for (const std::string& file : request->files) {
        if (tool::interrupted()) {
            status = 130;
            break;
        }
        FileResult r = analyse(file, request->options);
        if (!r.result) {
            // A missing result after Ctrl-C is reported as cancelled, not as failed, and no later
            // file is started.
            if (tool::interrupted()) {
                std::fprintf(stderr, "kalderin: %s: cancelled\n", file.c_str());
                status = 130;
                break;
            }
            std::fprintf(stderr, "kalderin: %s: %s\n", file.c_str(), tool::describeCode(r.code));
            status = 1;
            if (request->output == Output::Json)
                json.push_back("{\"file\": " + jsonQuoted(file) + ", \"error\": " + jsonQuoted(tool::describeCode(r.code)) + "}");
            continue;
        }
        if (request->output == Output::Json) {
            // The first character of resultJson's text is replaced by an opening brace and the
            // file key.
            json.push_back("{\"file\": " + jsonQuoted(file) + ", " + resultJson(*r.result).substr(1));
        } else if (request->output == Output::Lab) {
            if (request->files.size() > 1) std::printf("# %s\n", file.c_str());
            std::fputs(resultLab(*r.result).c_str(), stdout);
        } else {
            // Without -o, the MIDI file goes beside its input with .mid appended, so song.wav
            // becomes song.wav.mid.
            std::string path = request->midiPath.empty() ? file + ".mid" : request->midiPath;
            if (!writeMidi(path, *r.result)) {
                std::fprintf(stderr, "kalderin: cannot write %s\n", path.c_str());
                status = 1;
            } else {
                std::fprintf(stderr, "kalderin: wrote %s\n", path.c_str());
            }
        }
        std::fflush(stdout);
    }
    // The array is printed after the loop, so an interrupted run still prints the entries of the
    // files handled so far.
    if (request->output == Output::Json) {
        std::printf("[");
        for (size_t k = 0; k < json.size(); ++k) std::printf("%s%s", k ? ",\n " : "", json[k].c_str());
        std::printf("]\n");
    }
    return status;
}
