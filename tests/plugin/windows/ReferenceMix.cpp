// Reading and writing the reference mix file.
#include "tests/plugin/windows/ReferenceMix.h"

#include <cstring>
#include <fstream>

namespace vantor::mixcheck {

namespace {

// Every reference file starts with these four bytes; readReferenceMix rejects a file whose first
// four bytes differ, before reading any block.
constexpr char kSignature[4] = {'V', 'M', 'I', 'X'};

// A block is the length as the in-memory bytes of a uint64_t, so in the byte order of the writing
// machine, followed by exactly that many raw bytes with no padding; an empty vector writes just
// the eight length bytes.
void writeBlock(std::ofstream& out, const std::vector<uint8_t>& bytes) {
    const uint64_t size = bytes.size();
    out.write(reinterpret_cast<const char*>(&size), sizeof size);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool readBlock(std::ifstream& in, std::vector<uint8_t>& bytes) {
    uint64_t size = 0;
    // A length above 1u << 30 (1 GiB) is refused before resize, so a corrupt or foreign length
    // cannot force a huge allocation.
    if (!in.read(reinterpret_cast<char*>(&size), sizeof size) || size > (1u << 30)) return false;
    bytes.resize(static_cast<size_t>(size));
    return static_cast<bool>(in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)));
}

}  // namespace

// The layout is the signature, then the three recording blocks in array order, then the mix block.
// If the open fails, the stream is already failed, every write is skipped and false comes back.
bool writeReferenceMix(const std::string& path, const ReferenceMix& reference) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(kSignature, sizeof kSignature);
    for (const auto& recording : reference.recordings) writeBlock(out, recording);
    writeBlock(out, reference.mix);
    return static_cast<bool>(out);
}

bool readReferenceMix(const std::string& path, ReferenceMix& reference) {
    std::ifstream in(path, std::ios::binary);
    char signature[4] = {};
    if (!in.read(signature, sizeof signature) || std::memcmp(signature, kSignature, sizeof signature) != 0) return false;
    // Blocks are read straight into the caller's object, so after a failure the blocks read before
    // it have already been overwritten; bytes after the mix block are not checked.
    for (auto& recording : reference.recordings)
        if (!readBlock(in, recording)) return false;
    return readBlock(in, reference.mix);
}

}  // namespace vantor::mixcheck
