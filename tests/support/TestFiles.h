// Helpers shared by the tests: scratch directories and generated audio files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// A fresh directory under the system temporary directory, removed with its contents.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    // A name inside the directory, joined with the system's own separator.
    std::string file(const std::string& name) const { return path_ + kSeparator + name; }
#ifdef _WIN32
    static constexpr char kSeparator = '\\';
#else
    static constexpr char kSeparator = '/';
#endif

private:
    std::string path_;
};

void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

// A canonical RIFF/WAVE PCM file of interleaved 16-bit samples.
void writeWav16(const std::string& path, const std::vector<int16_t>& interleaved, int rate, int channels);

// A mono sine of `seconds` at `hz`, amplitude `amp` (0..32767).
std::vector<int16_t> sine(double hz, double seconds, int rate, double amp);

}  // namespace testsupport
