// Fuzzes the Audio File Library path: the bytes become an .aiff file (the library
// detects AIFF, AIFF-C, NeXT/Sun and the rest by content) that a WaveSource opens and reads.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/WaveSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        return std::string(tmp ? tmp : "/tmp") + "/kalderin-fuzz-" + std::to_string(getpid()) + ".aiff";
    }();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    kalderin::WaveSource source(500);
    if (source.open(kalderin::makeT<kalderin::FileRef>(path)) == 0) {
        std::vector<int32_t> out;
        source.read_range_into(out, 0, 2000);
        source.read_range_into(out, source.length() - 1000, 1100);
    }
    std::remove(path.c_str());
    return 0;
}
