// The file handed to the Audio File Library: our own reader behind its virtual
// file interface, with the container size clamped to the real file size.
#pragma once

#include <audiofile.h>

#include <string>

namespace kalderin {

// Opens `path` for the library ("rb"); AF_NULL_FILEHANDLE when the file cannot be
// opened or the library does not take it. A FORM (AIFF, AIFF-C, IFF) or RIFF
// container whose size field claims more bytes than the file holds is presented
// with the size that fits: the library's chunk loops run to that size even past
// the end of the file, which for a corrupt size means billions of empty reads.
AFfilehandle openAfVirtualFile(const std::string& path);

}  // namespace kalderin
