/*
 * Defines the fixed list of golden pieces and writes any one of them to disk. Each entry gives
 * tempo, meter, rate, channel layout, bar count, chord choice and container. writeGoldenPiece
 * turns an entry into a PieceSpec, synthesises it and widens stereo if asked. It then writes
 * 16-bit or 8-bit WAVE directly, or writes a temporary WAVE that lame turns into MP3 or sox into
 * AIFF. A failure leaves a reason in why and returns false.
 */
#include "tests/pipeline/GoldenPieces.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "tests/support/HostCommand.h"
#include "tests/support/TestFiles.h"
#include "tools/DemoPiece.h"

namespace goldentexts {

namespace {

// Name, bpm, beats per bar, rate, channels, bars, chord shift, bass every beat, wide
// stereo, container, lame options, chords.
const std::vector<GoldenPiece> kPieces = {
    // The host's demo piece, the end-to-end and interrupt tests' pieces, the benchmark's.
    {"demo-44100-stereo.wav", 120, 4, 44100, 2, 16, 0, false, false, Container::Wav16, "", {}},
    {"end-to-end-44100-stereo.wav", 120, 4, 44100, 2, 12, 0, false, false, Container::Wav16, "",
     {"C", "G", "a", "F", "C", "F", "G", "C", "d", "G", "e", "a"}},
    {"interrupt-22050-mono.wav", 120, 4, 22050, 1, 16, 0, false, false, Container::Wav16, "", {}},
    {"bench-3min-44100-stereo.wav", 120, 4, 44100, 2, 90, 0, false, false, Container::Wav16, "", {}},
    {"bench-3min-44100-stereo-b192.mp3", 120, 4, 44100, 2, 90, 0, false, false, Container::Mp3, "-b 192", {}},
    {"bench-3min-44100-stereo-v2.mp3", 120, 4, 44100, 2, 90, 0, false, false, Container::Mp3, "-V 2", {}},
    // Other tempi, meters, rates and channel layouts.
    {"waltz-96bpm-48000-mono.wav", 96, 3, 48000, 1, 40, 3, false, false, Container::Wav16, "", {}},
    {"five-140bpm-22050-mono.mp3", 140, 5, 22050, 1, 30, 5, false, false, Container::Mp3, "-V 2", {}},
    {"waltz-72bpm-48000-stereo.mp3", 72, 3, 48000, 2, 30, 7, false, true, Container::Mp3, "-b 160", {}},
    {"seven-160bpm-44100-stereo.wav", 160, 7, 44100, 2, 30, 9, true, true, Container::Wav16, "", {}},
    {"march-100bpm-48000-stereo.wav", 100, 2, 48000, 2, 40, 11, false, true, Container::Wav16, "", {}},
    {"slow-66bpm-22050-stereo-8bit.wav", 66, 4, 22050, 2, 20, 2, false, true, Container::Wav8, "", {}},
    {"fast-176bpm-44100-mono.aiff", 176, 4, 44100, 1, 40, 4, false, false, Container::Aiff, "", {}},
    // Ten minutes.
    {"long-10min-44100-stereo.mp3", 112, 4, 44100, 2, 280, 6, false, true, Container::Mp3, "-V 2", {}},
};

// An explicit chord list is used as given. Otherwise the default PieceSpec chords are rotated left
// by chordShift modulo their count. The list then repeats bar by bar: four chords over ten bars
// give chords 0,1,2,3,0,1,2,3,0,1.
std::vector<std::string> chordsOf(const GoldenPiece& piece) {
    std::vector<std::string> list = piece.chords;
    if (list.empty()) {
        list = tool::PieceSpec{}.chords;
        std::rotate(list.begin(), list.begin() + piece.chordShift % static_cast<int>(list.size()), list.end());
    }
    std::vector<std::string> out;
    for (int b = 0; b < piece.bars; ++b) out.push_back(list[static_cast<size_t>(b) % list.size()]);
    return out;
}

// The right channel becomes three quarters of the left plus a little noise, in integer
// arithmetic, so the channels differ in every sample.
void widen(std::vector<int16_t>& interleaved) {
    // A fixed seed gives the same noise, and so the same bytes, on every write. Each step is a
    // linear congruential update modulo 2^32, done through unsigned wraparound.
    uint32_t seed = 20240229u;
    // Index i is the left sample and i + 1 the right, which assumes two interleaved channels; the
    // caller checks the channel count.
    for (size_t i = 0; i + 1 < interleaved.size(); i += 2) {
        seed = seed * 1664525u + 1013904223u;
        // The top nine bits give 0..511, so the noise ranges over -256..255.
        int32_t noise = static_cast<int32_t>(seed >> 23) - 256;
        // For example, a left sample of 1000 gives 750 plus noise; the clamp keeps the result in
        // int16 range.
        int32_t v = interleaved[i] * 3 / 4 + noise;
        interleaved[i + 1] = static_cast<int16_t>(std::clamp(v, -32768, 32767));
    }
}

// Writes an unsigned 8-bit PCM WAVE with a 44-byte header; put emits each field in little-endian
// byte order.
bool writeWav8(const std::string& path, const std::vector<int16_t>& interleaved, int rate, int channels) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>((v >> (8 * i)) & 0xFF), f);
    };
    // One byte per sample, so the data size in bytes equals the number of interleaved samples.
    const uint32_t dataBytes = static_cast<uint32_t>(interleaved.size());
    std::fwrite("RIFF", 1, 4, f);
    // The 36 is 4 bytes for "WAVE", 8 for the fmt chunk header, 16 for its body and 8 for the data
    // chunk header.
    put(36 + dataBytes, 4);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put(16, 4);
    put(1, 2);
    put(static_cast<uint32_t>(channels), 2);
    put(static_cast<uint32_t>(rate), 4);
    // The byte rate is rate times channels because each sample is one byte, and the block
    // alignment below is channels for the same reason.
    put(static_cast<uint32_t>(rate * channels), 4);
    put(static_cast<uint32_t>(channels), 2);
    put(8, 2);
    std::fwrite("data", 1, 4, f);
    put(dataBytes, 4);
    // Keeps the high byte and shifts it to unsigned: -32768 becomes 0, 0 becomes 128 and 32767
    // becomes 255.
    for (int16_t v : interleaved) std::fputc((v >> 8) + 128, f);
    // The error flag is read before fclose, and both the writes and the close must succeed.
    const bool ok = !std::ferror(f);
    return std::fclose(f) == 0 && ok;
}

bool run(const std::string& command) { return testsupport::runHostCommand(command); }

}  // namespace

const std::vector<GoldenPiece>& goldenPieces() { return kPieces; }

bool writeGoldenPiece(const GoldenPiece& piece, const std::string& path, const std::string& scratchDir,
                      std::string& why) {
    tool::PieceSpec spec;
    spec.bpm = piece.bpm;
    spec.beatsPerBar = piece.beatsPerBar;
    spec.rate = piece.rate;
    spec.channels = piece.channels;
    spec.bassEveryBeat = piece.bassEveryBeat;
    spec.chords = chordsOf(piece);
    tool::Piece audio = tool::synthesisePiece(spec);
    if (piece.wideStereo && piece.channels == 2) widen(audio.samples);

    // A temporary WAVE in scratchDir that only the Mp3 and Aiff cases write; it is removed after
    // every case.
    const std::string wav = scratchDir + "/source-of-" + piece.name + ".wav";
    switch (piece.container) {
        case Container::Wav16:
            if (!tool::writeWavFile(path, audio.samples, audio.rate, audio.channels)) why = "cannot write " + path;
            break;
        case Container::Wav8:
            if (!writeWav8(path, audio.samples, audio.rate, audio.channels)) why = "cannot write " + path;
            break;
        case Container::Mp3:
            if (!tool::writeWavFile(wav, audio.samples, audio.rate, audio.channels))
                why = "cannot write " + wav;
            else if (!run("lame --quiet " + piece.encoderOptions + " '" + wav + "' '" + path + "'"))
                why = "lame failed (is it installed?)";
            break;
        case Container::Aiff:
            if (!tool::writeWavFile(wav, audio.samples, audio.rate, audio.channels))
                why = "cannot write " + wav;
            else if (!run("sox '" + wav + "' '" + path + "'"))
                why = "sox failed (is it installed?)";
            break;
    }
    std::remove(wav.c_str());
    // The result is just why.empty(), so the caller must pass in an empty why for the result to
    // reflect this call.
    return why.empty();
}

}  // namespace goldentexts
