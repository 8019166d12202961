// MPEG audio fixtures for the reader tests: files encoded with lame from
// generated signals, hand-built layer I/II frames, and wrappers around streams.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/InputFile.h"
#include "audio/RawByteReader.h"
#include "tests/support/TestFiles.h"

namespace mpegtest {

// The file as the MPEG readers' byte source; null when it cannot be opened.
inline std::shared_ptr<kalderin::InputFile> openInputFile(const std::string& path) {
    auto file = std::make_shared<kalderin::InputFile>();
    if (!file->open(path)) return nullptr;
    return file;
}

// Encodes `frames` sample frames of a two-tone signal with lame (-t: no info
// frame, so every frame is audio) and returns the MPEG file's bytes.
std::string encodeWithLame(const testsupport::ScratchDir& dir, int rate, int channels, int frames,
                           const std::string& lameOptions);

// The two-tone signal of `encodeWithLame`, interleaved; with `noise`, a
// deterministic broadband part is added, so that the signal correlates with
// itself sharply at one lag only.
std::vector<int16_t> twoToneSignal(int rate, int channels, int frames, bool noise);

// Encodes interleaved samples with lame and exactly the options given.
std::string encodeSamplesWithLame(const testsupport::ScratchDir& dir, const std::vector<int16_t>& interleaved,
                                  int rate, int channels, const std::string& lameOptions);

// A header word's four big-endian bytes.
std::string headerBytes(uint32_t word);

// `count` MPEG-1 layer I mono 44100 Hz frames at 384 kbit/s, each carrying a
// steady level in the lowest subband, so they decode to non-silent audio.
std::string layerOneFrames(int count);

// `count` MPEG-1 layer II stereo 48000 Hz frames at 192 kbit/s with no bits
// allocated: valid frames that decode to silence.
std::string silentLayerTwoFrames(int count);

// An ID3v2.3 tag of `bodyBytes` bytes after its 10-byte header; the body holds
// bytes that look like frame headers, which must not be taken for audio.
std::string id3v2Tag(uint32_t bodyBytes);

// A RIFF/WAVE file with a "fmt " chunk of format tag 85 and `payload` in its
// "data" chunk; with `factChunk` a "fact" chunk sits between them.
std::string waveWrapper(const std::string& payload, bool factChunk);

// Reads a raw reader to its end in pieces of `piece` bytes.
std::string readAll(kalderin::RawByteReader& reader, int piece);

}  // namespace mpegtest
