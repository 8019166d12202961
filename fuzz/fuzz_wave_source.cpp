// Fuzzes a whole WAVE open and read: the bytes become a .wav file that a WaveSource
// opens at the analysis rate and at the front-end rate and reads from.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/WaveSource.h"

namespace {
std::string scratchPath() {
    static std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        return std::string(tmp ? tmp : "/tmp") + "/kalderin-fuzz-" + std::to_string(getpid()) + ".wav";
    }();
    return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = scratchPath();
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    auto file = kalderin::makeT<kalderin::FileRef>(path);
    for (int rate : {0, 500}) {
        kalderin::WaveSource source(rate);
        if (source.open(file) != 0) continue;
        std::vector<int32_t> out;
        const int32_t total = source.length();
        // The start, a jump near the end and back: bounded work whatever the length says.
        source.read_range_into(out, -10, 3000);
        source.read_range_into(out, total - 2000, 2100);
        source.read_range_into(out, total / 2, 500);
        source.sample_at(total / 3);
    }
    std::remove(path.c_str());
    return 0;
}
