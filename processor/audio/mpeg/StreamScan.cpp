// Length scan of an MPEG audio stream.
#include "audio/mpeg/StreamScan.h"

#include "audio/mpeg/FrameStream.h"

namespace kalderin::mpeg {

StreamScan scanStream(RegionReader& reader) {
    StreamScan scan;
    FrameStream stream(reader);
    stream.restart();
    StreamFrame frame;
    if (!stream.nextHeader(frame)) return scan;
    scan.found = true;
    scan.sampleRate = frame.header.sampleRate();
    scan.channels = frame.header.channels();
    do {
        ++scan.frameCount;
        scan.decodedBytes += frame.header.decodedBytes();
        stream.skipBody(frame);
    } while (stream.nextHeader(frame));
    return scan;
}

}  // namespace kalderin::mpeg
