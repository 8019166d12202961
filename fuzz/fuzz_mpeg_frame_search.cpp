// libFuzzer entry point: arbitrary bytes through the MPEG frame search, the
// open scan, and a little decoding and seeking of whatever stream they hold.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/MemoryByteSource.h"
#include "audio/mpeg/FrameSearch.h"
#include "audio/mpeg/MpegRawReader.h"
#include "audio/mpeg/RegionReader.h"
#include "audio/mpeg/StreamScan.h"

using namespace kalderin::mpeg;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto source = std::make_shared<kalderin::MemoryByteSource>(data, size);

    // The search on its own, from a few starting points.
    {
        RegionReader reader(*source, 0, -1);
        for (int64_t start : {int64_t{0}, int64_t{1}, static_cast<int64_t>(size / 2)}) {
            reader.moveTo(start);
            if (auto found = findFrame(reader)) {
                if (found->offset < 0 || found->offset >= reader.length()) __builtin_trap();
            }
        }
    }

    // A region that starts a little into the data, as a WAVE data chunk would.
    const int64_t regionStart = size > 0 ? data[0] % 16 : 0;
    RegionReader scanReader(*source, regionStart, -1);
    const StreamScan scan = scanStream(scanReader);
    if (!scan.found || scan.channels == 0) return 0;

    auto decoder = FrameDecoder::create();
    if (!decoder) return 0;
    MpegRawReader raw(source, regionStart, -1, scan, std::move(decoder));
    std::vector<uint8_t> buffer(20000);
    int64_t total = 0;
    for (int i = 0; i < 8; ++i) {
        const int32_t n = raw.read(buffer.data(), static_cast<int32_t>(buffer.size()));
        if (n < 0 || n > static_cast<int32_t>(buffer.size())) __builtin_trap();
        if (n == 0) break;
        total += n;
    }
    if (total > scan.decodedBytes) __builtin_trap();
    if (scan.decodedBytes > 0 && raw.seek(scan.decodedBytes / 2)) raw.read(buffer.data(), 5000);
    if (raw.seek(scan.decodedBytes)) __builtin_trap();

    // Restarts right at the target, so the decoder is primed from earlier frames.
    MpegRawReader noLead(source, regionStart, -1, scan, FrameDecoder::create(), 0);
    for (int64_t target : {scan.decodedBytes - 1, scan.decodedBytes / 3, int64_t{0}}) {
        if (noLead.seek(target)) noLead.read(buffer.data(), 3000);
    }
    return 0;
}
