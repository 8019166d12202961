// Fuzzes the RIFF chunk walk and the WAVE format checks over arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "audio/MemoryByteSource.h"
#include "audio/RiffChunks.h"
#include "audio/WaveAcceptance.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kalderin::MemoryByteSource source(data, size);
    kalderin::RiffLayout layout = kalderin::walkRiffChunks(source, "WAVE");
    if (auto stream = kalderin::acceptWaveLayout(layout)) {
        // Whatever is accepted must lie inside the input.
        if (stream->dataOffset < 0 || stream->dataSize < 0 ||
            stream->dataOffset + stream->dataSize > static_cast<int64_t>(size))
            __builtin_trap();
    }
    kalderin::walkRiffChunks(source, "CDDA");
    return 0;
}
