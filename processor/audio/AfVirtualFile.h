// The file handed to the Audio File Library: our own reader behind its virtual
// file interface, with container and chunk sizes cut to what the file holds.
#pragma once

#include <audiofile.h>

#include <cstdint>
#include <string>

namespace kalderin {

// Opens `path` for the library ("rb"); AF_NULL_FILEHANDLE when the file cannot be
// opened or the library does not take it. In a FORM (AIFF, AIFF-C, IFF) or RIFF
// file, a container or chunk size that claims more bytes than there are is
// presented with the size that fits: the library's chunk loops run to the claimed
// size past the end of the file, and wrap their 32-bit offsets on sizes near 4 GiB.
// `refused` is set when the file is a WAVE whose ADPCM block layout is one the library
// cannot decode safely (see below); it then returns AF_NULL_FILEHANDLE.
AFfilehandle openAfVirtualFile(const std::string& path, bool& refused);

inline constexpr uint16_t kWaveTagMsAdpcm = 0x0002;
inline constexpr uint16_t kWaveTagImaAdpcm = 0x0011;

// The library's ADPCM decoders size their buffers from the samples per block but read
// whole blocks of the block alignment: a WAVE "fmt " chunk (its first `size` bytes)
// whose two fields disagree overruns the heap. True for every other format tag.
bool adpcmBlockLayoutIsSound(const uint8_t* format, int64_t size, bool bigEndian);

}  // namespace kalderin
