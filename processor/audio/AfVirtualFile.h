// The file handed to the Audio File Library: our own reader behind its virtual
// file interface, with container and chunk sizes cut to what the file holds.
#pragma once

#include <audiofile.h>

#include <string>

namespace kalderin {

// Opens `path` for the library ("rb"); AF_NULL_FILEHANDLE when the file cannot be
// opened or the library does not take it. In a FORM (AIFF, AIFF-C, IFF) or RIFF
// file, a container or chunk size that claims more bytes than there are is
// presented with the size that fits: the library's chunk loops run to the claimed
// size past the end of the file, and wrap their 32-bit offsets on sizes near 4 GiB.
AFfilehandle openAfVirtualFile(const std::string& path);

}  // namespace kalderin
