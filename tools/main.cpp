// kalderin: command-line host for the chord-recognition engine. It uses the engine
// only through its four exported functions, as any host application would.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "api/FileRef.h"
#include "audio/WaveSource.h"
#include "tools/BatchInputs.h"
#include "tools/BatchRun.h"
#include "tools/CdCommand.h"
#include "tools/ConsoleHost.h"
#include "tools/DemoPiece.h"
#include "tools/EngineLibrary.h"
#include "tools/ExtendedCommand.h"
#include "tools/HostAnalysis.h"
#include "tools/RenderCommand.h"
#include "tools/SequenceFormats.h"

namespace {

// Chosen with --format or -f. Text is the default, and Json alone is collected and printed at the
// end.
enum class Format { Text, Lab, Json, Jsonl };

void printUsage(std::FILE* out) {
    std::fputs(
        "Usage: kalderin [analyse] [--format text|lab|json|jsonl] [-j [N]] FILE|FOLDER...\n"
        "       kalderin render FILE -o OUT.wav [--patch 0|1|2] [--volume 0..100] [--sequence TEXT]\n"
        "       kalderin cd TRACK [--device /dev/srN] [--format text|lab|json]\n"
        "       kalderin --extended [--vocabulary majmin|sevenths] [--transpose N | --capo N]\n"
        "                [--format json|lab|midi] [-o OUT.mid] FILE...\n"
        "       kalderin            (no arguments: analyse a built-in demo piece)\n"
        "\n"
        "Recognises one major or minor chord per bar of each audio file (WAVE, MP1/MP2/MP3,\n"
        "AIFF/AIFC, AU/SND, ...) and prints its chord sequence.\n"
        "\n"
        "Output formats (--format, -f):\n"
        "  text   the engine's chord sequence text, e.g. {0, C}{1.92, a}{3.84, }  (default)\n"
        "         (an empty name means no chord from that time on)\n"
        "  lab    one \"start end label\" line per segment, labels like C:maj, A:min, N\n"
        "  json   an array of {\"file\", \"status\", \"sequence\", \"chords\": [{\"time\", \"chord\"}]}\n"
        "  jsonl  one such object per line, printed as each file finishes\n"
        "\n"
        "A FOLDER stands for the audio files in it and its subfolders (by extension).\n"
        "-j N, --jobs N: analyse up to N files at once, each in a process of its own\n"
        "(-j alone: one per processor core). Results come in input order; with jsonl as\n"
        "they finish. A terminal shows one progress line for the whole run.\n"
        "\n"
        "Results are cached: a file analysed before comes back at once.\n"
        "A progress bar is shown on a terminal. Ctrl-C cancels the running analysis;\n"
        "a second Ctrl-C quits at once.\n"
        "\n"
        "render: plays the recognised chords with the built-in instruments along with the\n"
        "file, as the playback plug-in would, and writes the mix to OUT.wav. Patches: 0 soft\n"
        "piano, 1 bright tone, 2 warm pad; volume 0..100 (default 100). --sequence plays a\n"
        "given chord sequence text instead of analysing the file.\n"
        "\n"
        "cd: analyses track TRACK (1..99) of the audio CD in a drive (default: the first CD\n"
        "drive, /dev/sr0 and so on). It writes a track reference file for the engine into a\n"
        "private folder kalderin-cd-UID/DISC/ of $TMPDIR (or /tmp), one folder per disc so\n"
        "that results of different discs never mix, and analyses that file like any other.\n"
        "Needs read and write access to the drive (usually the cdrom group).\n"
        "\n"
        "--extended: chords beat by beat (not one per bar), with a confidence per chord, the\n"
        "key, the bar length as detected (meter_spec) and as refined from the chord changes\n"
        "(meter), beats and downbeats. Labels like C:maj, A:min, G:7, C:maj7, A:min7, N,\n"
        "C:maj/3; --vocabulary sevenths adds the sevenths (default majmin). --transpose N moves\n"
        "every chord by N semitones; --capo N shows the shapes played with a capo on fret N.\n"
        "json (default): one object per file; lab: \"start end label\" lines; midi: writes a\n"
        "Standard MIDI File (FILE.mid, or OUT.mid for one file) with the tempo map of the\n"
        "beats, the time signatures and the chords as block chords. Not cached.\n"
        "\n"
        "Exit status: 0 when every file was analysed, 1 when one failed, 2 on a usage\n"
        "error, 130 when cancelled.\n",
        out);
}

// Gives the end of the last lab segment. It treats WaveSource::length() as a count at 22050 per
// second and returns 0 when the file cannot be opened. In that case a last segment that would end
// at 0 is dropped by toLab.
double durationSeconds(const std::string& path) {
    using namespace kalderin;
    WaveSource source(0);
    if (source.open(makeT<FileRef>(path)) != 0) return 0.0;
    return source.length() / 22050.0;
}

// One file's result. code is the analysis code; sequence is filled only for codes 0 and 1.
struct Outcome {
    std::string file;
    int code = 0;
    std::string sequence;
};

// Text and lab print nothing for a failed file, since the failure was already written to stderr.
// With several files, each result is headed by its file name. In lab, a sequence that does not
// parse is treated as empty, which gives a single N line for the whole duration.
void printOutcome(const Outcome& o, Format format, bool several) {
    bool ok = o.code == 0 || o.code == 1;
    if (format == Format::Text) {
        if (!ok) return;
        if (several) std::printf("%s: ", o.file.c_str());
        std::printf("%s\n", o.sequence.c_str());
    } else if (format == Format::Lab) {
        if (!ok) return;
        auto items = tool::parseSequence(o.sequence);
        if (several) std::printf("# %s\n", o.file.c_str());
        std::fputs(tool::toLab(items.value_or(std::vector<tool::ChordItem>{}), durationSeconds(o.file)).c_str(), stdout);
    }
}

// Failed files still get an object with their status and code, but no sequence or chords. Times
// are printed with %.6g, so 123.4567 becomes 123.457.
std::string jsonFor(const Outcome& o) {
    bool ok = o.code == 0 || o.code == 1;
    std::string out = "{\"file\": " + tool::jsonString(o.file) + ", \"status\": " + tool::jsonString(tool::describeCode(o.code)) +
                      ", \"code\": " + std::to_string(o.code);
    if (ok) {
        out += ", \"sequence\": " + tool::jsonString(o.sequence) + ", \"chords\": [";
        auto items = tool::parseSequence(o.sequence).value_or(std::vector<tool::ChordItem>{});
        for (size_t k = 0; k < items.size(); ++k) {
            char time[32];
            std::snprintf(time, sizeof time, "%.6g", items[k].time);
            out += (k ? ", " : "") + std::string("{\"time\": ") + time + ", \"chord\": " + tool::jsonString(items[k].name) + "}";
        }
        out += "]";
    }
    return out + "}";
}

// Prints one file's result in the chosen format (json is collected and printed at the end).
void reportOutcome(const Outcome& o, Format format, bool several, std::vector<std::string>& json) {
    // stdout is flushed after each file, so text, lab and jsonl output appears as each file
    // finishes, even when piped.
    if (format == Format::Json) json.push_back(jsonFor(o));
    else if (format == Format::Jsonl) std::printf("%s\n", jsonFor(o).c_str());
    else printOutcome(o, format, several);
    std::fflush(stdout);
}

// Objects are joined by a comma and a newline, one per line inside the brackets.
void printJsonArray(const std::vector<std::string>& json) {
    std::printf("[");
    for (size_t k = 0; k < json.size(); ++k) std::printf("%s%s", k ? ",\n " : "", json[k].c_str());
    std::printf("]\n");
}

// Jsonl results arrive in completion order; the other formats arrive in input order. Any failed
// file sets the status to 1. A cancellation still prints the collected JSON first and then returns
// 130, overriding that status.
int analyseInBatch(const std::vector<std::string>& files, Format format, unsigned jobs) {
    int status = 0;
    std::vector<std::string> json;
    const auto order = format == Format::Jsonl ? tool::BatchOrder::Completion : tool::BatchOrder::Input;
    const auto summary = tool::runBatch(files, jobs, order, [&](const tool::BatchResult& r) {
        Outcome o{r.file, r.code, r.sequence};
        if (o.code != 0 && o.code != 1) {
            std::fprintf(stderr, "kalderin: %s: %s\n", o.file.c_str(), tool::describeCode(o.code));
            status = 1;
        }
        reportOutcome(o, format, files.size() > 1, json);
    });
    // What finished before a cancellation is still printed.
    if (format == Format::Json) printJsonArray(json);
    if (summary.cancelled) {
        std::fprintf(stderr, "kalderin: cancelled; the files not listed were not analysed\n");
        return 130;
    }
    return status;
}

// Runs one file after another in this process. A failing code while the interrupt flag is set
// counts as a cancel (130) and stops the run. Other failures set 1 and the run goes on.
int analyseFiles(const std::vector<std::string>& files, Format format) {
    int status = 0;
    std::vector<std::string> json;
    for (const std::string& file : files) {
        // A Ctrl-C that came after the last analysis finished still stops the run.
        if (tool::interrupted()) {
            std::fprintf(stderr, "kalderin: cancelled before %s\n", file.c_str());
            status = 130;
            break;
        }
        Outcome o{file, tool::analyseWithProgress(file), {}};
        if (o.code == 0 || o.code == 1) {
            o.sequence = tool::engine().getSequence(file.c_str());
        } else if (tool::interrupted()) {
            std::fprintf(stderr, "kalderin: %s: cancelled\n", file.c_str());
            status = 130;
            break;
        } else {
            std::fprintf(stderr, "kalderin: %s: %s\n", file.c_str(), tool::describeCode(o.code));
            status = 1;
        }
        reportOutcome(o, format, files.size() > 1, json);
    }
    // What was analysed before a cancellation is still printed.
    if (format == Format::Json) printJsonArray(json);
    return status;
}

// The demo piece lives in a private folder of its own, so a second run is served from the cache.
int runDemo(Format format) {
    // The piece is synthesised on every run, because its bar starts are needed for the table. It
    // is written only when the file is not already readable, so the cached result can be reused.
    const auto folder = tool::privateDemoFolder();
    if (!folder) {
        std::fprintf(stderr, "kalderin: cannot make a private folder for the demo piece\n");
        return 1;
    }
    const std::string dir = *folder;
    tool::PieceSpec spec;
    tool::Piece piece = tool::synthesisePiece(spec);
    std::string path = dir + "/demo.wav";
    if (!tool::isReadableFile(path) && !tool::writeWavFile(path, piece.samples, piece.rate, piece.channels)) {
        std::fprintf(stderr, "kalderin: cannot write %s\n", path.c_str());
        return 1;
    }
    // Other formats take the ordinary per-file path, without the comparison table.
    if (format != Format::Text) return analyseFiles({path}, format);

    std::printf("Demo piece: %s (%g BPM, %d beats per bar, %zu bars)\n", path.c_str(), spec.bpm, spec.beatsPerBar,
                spec.chords.size());
    int code = tool::analyseWithProgress(path);
    if (code != 0 && code != 1) {
        std::fprintf(stderr, "kalderin: %s: %s\n", path.c_str(), tool::interrupted() ? "cancelled" : tool::describeCode(code));
        return tool::interrupted() ? 130 : 1;
    }
    std::string sequence = tool::engine().getSequence(path.c_str());
    std::printf("Chord sequence: %s\n\n", sequence.c_str());
    auto items = tool::parseSequence(sequence).value_or(std::vector<tool::ChordItem>{});
    std::printf(" bar   time   played  recognised\n");
    int matches = 0;
    for (size_t b = 0; b < spec.chords.size(); ++b) {
        // Probes half a beat into each bar; at 120 BPM that is 0.25 s after the bar start. found
        // is the last recognised chord at or before that time.
        double probe = piece.barStarts[b] + 60.0 / spec.bpm * 0.5;
        std::string found;
        for (const auto& item : items)
            if (item.time <= probe) found = item.name;
        // Mismatched bars are marked with "*". The exit status is 0 however many bars match.
        bool same = found == spec.chords[b];
        matches += same;
        std::printf("%4zu %6.2f   %-6s  %-6s%s\n", b + 1, piece.barStarts[b], spec.chords[b].c_str(),
                    found.empty() ? "-" : found.c_str(), same ? "" : "  *");
    }
    std::printf("\n%d of %zu bars recognised as played.\n", matches, spec.chords.size());
    return 0;
}

// Leaves format unchanged when the value is unknown and returns false.
bool parseFormat(const std::string& value, Format& format) {
    if (value == "text") format = Format::Text;
    else if (value == "lab") format = Format::Lab;
    else if (value == "json") format = Format::Json;
    else if (value == "jsonl") format = Format::Jsonl;
    else return false;
    return true;
}

// The track is the first argument of one or two digits. "0" leaves it at 0, which is rejected
// below, and a second number is rejected as unexpected. An empty device string is passed on to
// prepareCdTrack.
int runCd(const std::vector<std::string>& args) {
    Format format = Format::Text;
    std::string device;
    int track = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--device" || a == "-d" || a == "--format" || a == "-f") {
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "kalderin: %s needs a value\n", a.c_str());
                return 2;
            }
            const std::string& v = args[++i];
            if (a == "--device" || a == "-d") {
                device = v;
            } else if (!parseFormat(v, format)) {
                std::fprintf(stderr, "kalderin: unknown format '%s' (text, lab or json)\n", v.c_str());
                return 2;
            }
        } else if (track == 0 && !a.empty() && a.size() <= 2 && a.find_first_not_of("0123456789") == std::string::npos) {
            track = std::atoi(a.c_str());
        } else {
            std::fprintf(stderr, "kalderin: cd: unexpected '%s' (see kalderin --help)\n", a.c_str());
            return 2;
        }
    }
    if (track < 1) {
        std::fprintf(stderr, "kalderin: cd needs a track number from 1 to 99\n");
        return 2;
    }
    std::string error, note;
    // On success, the result is the path of the track reference file, and note is shown on stderr
    // before the analysis.
    const auto reference = tool::prepareCdTrack(track, device, error, note);
    if (!reference) {
        std::fprintf(stderr, "kalderin: cd: %s\n", error.c_str());
        return 1;
    }
    std::fprintf(stderr, "kalderin: %s\n", note.c_str());
    return analyseFiles({*reference}, format);
}

}  // namespace

int main(int argc, char** argv) {
    // Installed first, so every path below, batch children included, has the Ctrl-C handling.
    tool::installInterruptHandler();
    // Batch child mode is chosen only with exactly two arguments, the first being the child
    // option.
    if (argc == 3 && std::strcmp(argv[1], tool::kBatchChildOption) == 0) return tool::runBatchChild(argv[2]);

    // render and cd are recognised only as the very first argument.
    if (argc >= 2 && std::strcmp(argv[1], "render") == 0) return runRenderCommand(argc - 2, argv + 2);
    if (argc >= 2 && std::strcmp(argv[1], "cd") == 0) return runCd(std::vector<std::string>(argv + 2, argv + argc));

    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
        printUsage(stdout);
        return 0;
    }
    if (!args.empty() && args[0] == "analyse") args.erase(args.begin());
    // --extended anywhere before "--" hands the remaining arguments, without that flag, to
    // runExtendedCommand. The scan stops at "--", so after it the word is a file name.
    for (size_t i = 0; i < args.size() && args[i] != "--"; ++i)
        if (args[i] == "--extended") {
            args.erase(args.begin() + static_cast<long>(i));
            return runExtendedCommand(args);
        }

    Format format = Format::Text;
    std::vector<std::string> files;
    unsigned jobs = 0;  // 0: one file after the other in this process
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Accepts "-j", "--jobs" and "-jN". With no inline count, the next argument is taken as
        // the count only if it is all digits. A file whose name is all digits, right after -j, is
        // therefore read as the count.
        if (a == "-j" || a == "--jobs" || (a.rfind("-j", 0) == 0 && a.size() > 2)) {
            std::string count = a.size() > 2 && a[1] == 'j' ? a.substr(2) : std::string();
            // The count is optional: "-j song.wav" means one job per core.
            if (count.empty() && i + 1 < args.size() && !args[i + 1].empty() &&
                args[i + 1].find_first_not_of("0123456789") == std::string::npos)
                count = args[++i];
            // The count must be one to four digits and at least 1, so "0" and "10000" are both
            // rejected.
            if (!count.empty() && (count.find_first_not_of("0123456789") != std::string::npos || count.size() > 4 ||
                                   std::atoi(count.c_str()) < 1)) {
                std::fprintf(stderr, "kalderin: %s needs a number of files at once, 1 or more\n", a.c_str());
                return 2;
            }
            // An absent count means defaultJobCount(). "--jobs" never carries an inline count
            // because its second character is '-'.
            jobs = count.empty() ? tool::defaultJobCount() : static_cast<unsigned>(std::atoi(count.c_str()));
        } else if (a == "--format" || a == "-f") {
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "kalderin: %s needs a value: text, lab or json\n", a.c_str());
                return 2;
            }
            const std::string& v = args[++i];
            if (!parseFormat(v, format)) {
                std::fprintf(stderr, "kalderin: unknown format '%s' (text, lab, json or jsonl)\n", v.c_str());
                return 2;
            }
        } else if (a == "--") {
            files.insert(files.end(), args.begin() + static_cast<long>(i) + 1, args.end());
            break;
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "kalderin: unknown option '%s' (see kalderin --help)\n", a.c_str());
            return 2;
        } else {
            files.push_back(a);
        }
    }
    // With no files, the built-in demo runs in the chosen format.
    if (files.empty()) return runDemo(format);
    std::vector<std::string> unreadable;
    // Folders are expanded into their audio files. Unreadable folders are reported, but the run
    // goes on with what was found.
    files = tool::expandInputs(files, unreadable);
    for (const auto& folder : unreadable) std::fprintf(stderr, "kalderin: cannot read folder %s\n", folder.c_str());
    if (files.empty()) {
        std::fprintf(stderr, "kalderin: no audio files found\n");
        return 1;
    }
    int status = 0;
    if (jobs > 0) {
        tool::engine();  // loaded now, so the Ctrl-C handler never loads it
        status = analyseInBatch(files, format, jobs);
    } else {
        status = analyseFiles(files, format);
    }
    // An unreadable folder turns an otherwise successful run into status 1; a nonzero status is
    // kept as it is.
    return status == 0 && !unreadable.empty() ? 1 : status;
}
