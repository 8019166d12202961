// `kalderin render`: the chord accompaniment made audible without Winamp. The tool gets the
// chord sequence from the engine through its exports, as a host does, sends it with the
// patch and volume through the plug-in's message protocol, then passes the decoded file
// through the plug-in core in Winamp's blocks of 576 frames and writes a WAV file.
#include "tools/RenderCommand.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/AudioFile.h"
#include "plugin/BuiltinInstruments.h"
#include "plugin/MessageHandler.h"
#include "plugin/SimulatedPlayback.h"
#include "tools/EngineLibrary.h"
#include "tools/HostAnalysis.h"

namespace {

// Printed to stdout for -h or --help, and to stderr after a usage error, right under the error
// line.
const char kUsage[] =
    "Usage: kalderin render FILE -o OUT.wav [--patch 0|1|2] [--volume 0..100] [--sequence TEXT]\n"
    "Plays FILE with its recognised chords sounding over it (patch 0 piano, 1 bright tone,\n"
    "2 pad; volume 100 by default) and writes the result as a 16-bit WAV file.\n"
    "--sequence plays the given chord sequence text (\"{0.5, a}{2, C}\") instead of analysing.\n";

// Filled in by parseOptions. Patch and volume keep 0 and 100 when their options are absent.
// hasSequence tells a given empty --sequence apart from none given, so an empty text still skips
// the analysis.
struct RenderOptions {
    std::string input;
    std::string output;
    uint32_t patch = 0;
    uint32_t volume = 100;
    bool hasSequence = false;
    std::string sequence;
};

// Run means both input and output are set. Help is returned as soon as -h or --help is met. Bad
// comes with the error text filled in.
enum class Parsed { Run, Help, Bad };

// Accepts only a nonempty run of decimal digits whose value stays at or below max. It checks after
// each digit, so value never grows past max*10+9. For example, "105" with max 100 fails at the
// third digit, while "007" gives 7. out is left untouched on failure.
bool parseBounded(const char* text, uint32_t max, uint32_t& out) {
    if (!text || !*text) return false;
    uint64_t value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + static_cast<uint64_t>(*p - '0');
        if (value > max) return false;
    }
    out = static_cast<uint32_t>(value);
    return true;
}

// argv begins after "render", so index 0 is already an argument. An option that takes a value
// consumes the next argument whatever it is, so "-o --patch" makes the output "--patch". A lone
// "-" is taken as a file name. A repeated option overwrites the earlier one. The loop returns at
// the first -h or bad argument, whichever comes first.
Parsed parseOptions(int argc, char** argv, RenderOptions& options, std::string& error) {
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "-h" || arg == "--help") return Parsed::Help;
        if (arg == "-o" || arg == "--patch" || arg == "--volume" || arg == "--sequence") {
            if (!value) {
                error = arg + " needs a value";
                return Parsed::Bad;
            }
            ++i;
            if (arg == "-o") {
                options.output = value;
            } else if (arg == "--sequence") {
                options.hasSequence = true;
                options.sequence = value;
            } else if (arg == "--patch" && !parseBounded(value, 2, options.patch)) {
                error = std::string("--patch must be 0, 1 or 2, not '") + value + "'";
                return Parsed::Bad;
            } else if (arg == "--volume" && !parseBounded(value, 100, options.volume)) {
                error = std::string("--volume must be a whole number from 0 to 100, not '") + value + "'";
                return Parsed::Bad;
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option " + arg;
            return Parsed::Bad;
        } else if (options.input.empty()) {
            options.input = arg;
        } else {
            error = "only one input file can be rendered at a time";
            return Parsed::Bad;
        }
    }
    // A missing input is reported before a missing output, and either one makes the result Bad.
    if (options.input.empty()) error = "no input file given";
    else if (options.output.empty()) error = "no output file given (-o OUT.wav)";
    return error.empty() ? Parsed::Run : Parsed::Bad;
}

// Turns the analysis code into the failure message. Only -2 and -3 get wording of their own; every
// other code is a generic failure.
const char* analysisFailure(int code) {
    switch (code) {
        case -2: return "cannot open the file, or it holds no valid audio";
        case -3: return "the file's audio type is not supported";
        default: return "the analysis failed";
    }
}

// The decoded file at its own rate and channel count, as interleaved 16-bit frames.
class FrameSource {
public:
    virtual ~FrameSource() = default;
    virtual int32_t rate() const = 0;
    virtual int32_t channels() const = 0;
    // Up to `frames` frames into out; 0 at the end.
    virtual int64_t read(int16_t* out, int64_t frames) = 0;
};

// The engine's decoder, asked for the file's own rate and channel count at 16 bits.
class EngineAudioSource final : public FrameSource {
public:
    // Rate and channel count come from the decoder's output format, which openFrameSource sets
    // equal to the source's own.
    int32_t rate() const override { return static_cast<int32_t>(file.outputRate()); }
    int32_t channels() const override { return file.outputChannels(); }
    int64_t read(int16_t* out, int64_t frames) override {
        // The count is clamped to INT32_MAX because AudioFile::read takes a 32-bit count. The
        // render loop asks for kWinampBlockFrames each time.
        return file.read(out, static_cast<int32_t>(std::min<int64_t>(frames, INT32_MAX)));
    }
    // Public so that openFrameSource can identify and configure it before handing it out as a
    // FrameSource.
    kalderin::AudioFile file;
};

// The output format is requested at the source's own rate and channel count with 16 bits, so the
// WAV file gets the same layout as the input. A zero rate or channel count is rejected because the
// block size, the WAV header and the duration in seconds are all derived from them.
std::unique_ptr<FrameSource> openFrameSource(const std::string& path, std::string& error) {
    auto source = std::make_unique<EngineAudioSource>();
    kalderin::AudioFile& file = source->file;
    if (!file.identify(path) || !file.set_output_format(file.sourceRate(), file.sourceChannels(), 16)) {
        error = file.error_text();
        return nullptr;
    }
    if (file.outputRate() == 0 || file.outputChannels() == 0) {
        error = "the file has no usable rate or channel count";
        return nullptr;
    }
    return source;
}

// A 16-bit PCM WAV file written as it goes; the sizes are filled in at the end.
class WavWriter {
public:
    // Closes only a file that is still open; discard and finish null file_, so it is never closed
    // twice.
    ~WavWriter() {
        if (file_) std::fclose(file_);
    }
    // Writes a header with a data size of 0 at once, so the audio follows at offset 44. finish
    // rewrites that header with the real size.
    bool open(const std::string& path, int32_t rate, int32_t channels) {
        file_ = std::fopen(path.c_str(), "wb");
        rate_ = rate;
        channels_ = channels;
        return file_ && writeHeader(0);
    }
    // bytes_ grows before the check, so the limit also covers this block. The RIFF size field
    // holds 36 + data bytes, so data may reach at most 0xFFFFFFFF - 36. The samples are stored
    // little-endian byte by byte, whatever the host's byte order; 576 stereo frames become 2304
    // bytes.
    bool write(const int16_t* samples, int64_t frames) {
        const auto count = static_cast<size_t>(frames * channels_);
        bytes_ += count * 2;
        if (bytes_ > 0xFFFFFFFFull - 36) return false;  // beyond what a RIFF size can hold
        buffer_.resize(count * 2);
        for (size_t i = 0; i < count; ++i) {
            const auto u = static_cast<uint16_t>(samples[i]);
            buffer_[2 * i] = static_cast<uint8_t>(u & 0xFF);
            buffer_[2 * i + 1] = static_cast<uint8_t>(u >> 8);
        }
        return std::fwrite(buffer_.data(), 1, buffer_.size(), file_) == buffer_.size();
    }
    // Closes and deletes the partly written file; the render loop calls it when the run is
    // cancelled.
    void discard(const std::string& path) {
        if (file_) std::fclose(file_);
        file_ = nullptr;
        std::remove(path.c_str());
    }
    // Must follow a successful open, because it uses file_ without a check. It seeks back and
    // rewrites the header with the final byte count. A failed close is reported too, since
    // buffered data may be lost there.
    bool finish() {
        const bool ok = std::fseek(file_, 0, SEEK_SET) == 0 && writeHeader(static_cast<uint32_t>(bytes_));
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        return ok && closed;
    }

private:
    // Lays out the 44-byte PCM header: the RIFF chunk, a 16-byte fmt chunk and the data chunk
    // header. For 44100 Hz stereo, blockAlign is 4 and the byte rate is 176400.
    bool writeHeader(uint32_t dataBytes) {
        uint8_t h[44];
        size_t at = 0;
        auto text = [&](const char* s) {
            std::memcpy(h + at, s, 4);
            at += 4;
        };
        // Stores v little-endian in the given number of bytes.
        auto put = [&](uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i) h[at++] = static_cast<uint8_t>(v >> (8 * i));
        };
        const auto blockAlign = static_cast<uint32_t>(channels_) * 2;
        text("RIFF");
        put(36 + dataBytes, 4);
        text("WAVE");
        text("fmt ");
        put(16, 4);
        put(1, 2);  // PCM
        put(static_cast<uint32_t>(channels_), 2);
        put(static_cast<uint32_t>(rate_), 4);
        put(static_cast<uint32_t>(rate_) * blockAlign, 4);
        put(blockAlign, 2);
        put(16, 2);
        text("data");
        put(dataBytes, 4);
        return std::fwrite(h, 1, sizeof h, file_) == sizeof h;
    }

    std::FILE* file_ = nullptr;
    int32_t rate_ = 0;
    int32_t channels_ = 0;
    // Total audio bytes accepted so far; finish narrows it to 32 bits only after write has kept it
    // within the RIFF limit.
    uint64_t bytes_ = 0;
    std::vector<uint8_t> buffer_;
};

// Exit status 1 for any failure after the options were accepted.
int fail(const std::string& what) {
    std::fprintf(stderr, "kalderin render: %s\n", what.c_str());
    return 1;
}

// Exit status 130, the same status the tool uses elsewhere for a cancelled run.
int cancelled(const std::string& what) {
    std::fprintf(stderr, "kalderin render: cancelled: %s\n", what.c_str());
    return 130;
}

}  // namespace

// The steps go in order: parse the options, get the sequence, open the decoder, configure the
// plug-in core, then stream blocks into the WAV file. A usage error returns 2 before anything is
// opened.
int runRenderCommand(int argc, char** argv) {
    RenderOptions options;
    std::string error;
    switch (parseOptions(argc, argv, options, error)) {
        case Parsed::Help:
            std::fputs(kUsage, stdout);
            return 0;
        case Parsed::Bad:
            std::fprintf(stderr, "kalderin render: %s\n%s", error.c_str(), kUsage);
            return 2;
        case Parsed::Run:
            break;
    }

    // The chord sequence, exactly as a host obtains it (unless given).
    std::string sequence = options.sequence;
    // Only codes 0 (analysed) and 1 (from cache) leave a sequence in the engine. A cancel also
    // arrives as a failing code, so the interrupt flag decides between the exit statuses 130 and
    // 1.
    if (!options.hasSequence) {
        const int analysed = tool::analyseWithProgress(options.input);
        if (analysed != 0 && analysed != 1) {
            if (tool::interrupted()) return cancelled(options.input + ": analysis cancelled");
            return fail(options.input + ": " + analysisFailure(analysed));
        }
        // An empty sequence is only a warning; the file is still rendered, with no chords
        // sounding.
        sequence = tool::engine().getSequence(options.input.c_str());
        if (sequence.empty())
            std::fprintf(stderr, "kalderin render: %s: no chords were recognised\n", options.input.c_str());
    }

    // A decoder separate from the analysis, opened only after the sequence is known.
    std::unique_ptr<FrameSource> source = openFrameSource(options.input, error);
    if (!source) return fail(options.input + ": cannot decode: " + error);

    // Instruments are loaded into the state before any message selects a patch from them.
    auto state = std::make_unique<vantor::PluginState>();
    vantor::loadBuiltinInstruments(*state);
    vantor::SimulatedPlayback playback(*state, source->rate(), source->channels());
    // Patch, volume and sequence arrive as the host's messages would carry them.
    vantor::handleCopyData(*state, playback, vantor::kCodeSetPatch, nullptr, options.patch);
    vantor::handleCopyData(*state, playback, vantor::kCodeSetVolumeLevel, nullptr, options.volume);
    vantor::handleCopyData(*state, playback, vantor::kCodeSetSequence, sequence.c_str(),
                           static_cast<uint32_t>(sequence.size() + 1));

    WavWriter writer;
    if (!writer.open(options.output, source->rate(), source->channels()))
        return fail(options.output + ": cannot write: " + std::strerror(errno));
    // One Winamp block of interleaved samples: kWinampBlockFrames × channels, for example 576 × 2
    // = 1152 values for stereo.
    std::vector<int16_t> block(static_cast<size_t>(vantor::kWinampBlockFrames) * static_cast<size_t>(source->channels()));
    for (;;) {
        // A cancelled render leaves no half-written file behind.
        if (tool::interrupted()) {
            writer.discard(options.output);
            return cancelled(options.output + ": not written");
        }
        const int64_t frames = source->read(block.data(), vantor::kWinampBlockFrames);
        // A read of 0 ends the render, and a negative result is treated the same way.
        if (frames <= 0) break;
        // The writer then stores the block as play left it, so the file holds the plug-in core's
        // output.
        playback.play(block.data(), frames);
        if (!writer.write(block.data(), frames)) return fail(options.output + ": cannot write the audio");
    }
    if (!writer.finish()) return fail(options.output + ": cannot finish the file");
    // The duration printed is frames played divided by the rate; 44100 frames at 44100 Hz reads as
    // 1.0 s.
    std::fprintf(stderr, "kalderin render: wrote %s (%.1f s, %d Hz, %d channels, patch %u, volume %u)\n",
                 options.output.c_str(), static_cast<double>(playback.framesPlayed()) / source->rate(),
                 source->rate(), source->channels(), options.patch, options.volume);
    return 0;
}
