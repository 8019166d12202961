/*
 * Gives tests a throwaway directory under the system temporary folder, whole-file binary reads and
 * writes, and generated audio. The audio is a sine as 16-bit samples, and a WAVE file whose
 * 44-byte header is built byte by byte in little-endian order through the local put16 and put32
 * helpers. ScratchDir removes its whole tree when it goes out of scope.
 */
#include "tests/support/TestFiles.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace testsupport {

ScratchDir::ScratchDir() {
    // A new name each time: create_directory fails on a name that exists already.
    static std::random_device entropy;
    const auto base = std::filesystem::temp_directory_path();
    // A name that exists already, or cannot be made, costs one attempt; after 100 failures the
    // constructor throws instead of looping forever.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "kalderin-test-%08x", static_cast<unsigned>(entropy()));
        std::error_code ec;
        if (std::filesystem::create_directory(base / name, ec)) {
            path_ = (base / name).string();
            return;
        }
    }
    throw std::runtime_error("cannot make a scratch directory");
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // The error_code form swallows removal failures, so the destructor never throws.
    std::filesystem::remove_all(path_, ec);
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    // Streams the whole file in one step; a file that cannot be opened yields an empty string.
    ss << in.rdbuf();
    return ss.str();
}

namespace {
// Low byte first, e.g. 0x12345678 is written as 78 56 34 12.
void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put16(std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}
}  // namespace

void writeWav16(const std::string& path, const std::vector<int16_t>& interleaved, int rate, int channels) {
    std::string s = "RIFF";
    uint32_t dataBytes = static_cast<uint32_t>(interleaved.size() * 2);
    // The RIFF size counts what follows its own 8 bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data header make 36. For example, 1000 samples give 2000 data bytes and a size of
    // 2036.
    put32(s, 36 + dataBytes);
    s += "WAVEfmt ";
    put32(s, 16);
    put16(s, 1);
    put16(s, static_cast<uint16_t>(channels));
    put32(s, static_cast<uint32_t>(rate));
    // Byte rate is rate × channels × 2, e.g. 44100 Hz stereo gives 176400, with a block align of
    // 4.
    put32(s, static_cast<uint32_t>(rate * channels * 2));
    put16(s, static_cast<uint16_t>(channels * 2));
    put16(s, 16);
    s += "data";
    put32(s, dataBytes);
    // The cast keeps the two's-complement bits, so -1 is written as FF FF.
    for (int16_t v : interleaved) put16(s, static_cast<uint16_t>(v));
    writeFile(path, s);
}

std::vector<int16_t> sine(double hz, double seconds, int rate, double amp) {
    // The count is rounded to nearest, e.g. 0.5 s at 44100 Hz gives 22050 samples.
    size_t n = static_cast<size_t>(std::llround(seconds * rate));
    std::vector<int16_t> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<int16_t>(std::lround(amp * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate)));
    return out;
}

}  // namespace testsupport
