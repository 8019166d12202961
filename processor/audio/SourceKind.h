// The reader kinds behind an AudioFile, chosen by file name extension.
#pragma once

#include <string>

namespace kalderin {

// Memory is audio a host handed over (MemoryAudio); no extension selects it.
enum class SourceKind { None = 0, Wav = 1, Mpeg = 2, CdTrack = 3, AfFile = 4, Memory = 5 };

// The kind for a path's extension (text after the last dot, any letter case);
// None for a path without a dot or an extension no reader takes.
SourceKind kindForExtension(const std::string& path);

}  // namespace kalderin
