// The analysis-facing audio source: a file decoded to mono 16-bit at the analysis
// rate, served through a sliding window of about ten seconds.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/FileRef.h"
#include "api/TPtr.h"
#include "audio/SampleStream.h"

namespace kalderin {

class AudioFile;

class WaveSource : public SampleStream {
public:
    // rate 0 means 22050 samples per second.
    explicit WaveSource(int32_t rate = 0);
    ~WaveSource() override;
    WaveSource(const WaveSource&) = delete;
    WaveSource& operator=(const WaveSource&) = delete;

    // 0 success; 1 file failed to open or no memory; 2 bad file; 3 unsupported.
    int open(const TPtr<FileRef>& file);

    int32_t length() const override { return total_; }
    int32_t rate() const override { return rate_; }
    int32_t sample_at(int32_t index) override;
    void read_range(int32_t* out, int32_t start, int32_t count) override;

    // Decodes the whole file once and keeps it in memory at this source's rate and at
    // each of `otherRates`: from then on samples come from memory, and the samples at
    // another rate are those a source opened at that rate would give. False (nothing
    // kept; reads go through the window as before) when the file delivers less than
    // its length. `afterBlock` runs after every decoded block and may throw.
    bool holdWhole(const std::vector<int32_t>& otherRates, const std::function<void()>& afterBlock);
    bool isHeld() const { return held_; }
    // The samples at `rate` kept by holdWhole, or null.
    TPtr<SampleStream> heldAt(int32_t rate) const;

    bool isOpen() const { return open_; }
    const TPtr<FileRef>& fileRef() const { return file_; }
    // Error text of the last failed open.
    const std::string& errorText() const { return error_; }
    // Called before each block is read from the file; unset by default.
    void setReadHook(void (*hook)()) { hook_ = hook; }

    int32_t windowLength() const { return windowLength_; }
    int32_t halfWindow() const { return halfWindow_; }
    int32_t windowStart() const { return windowStart_; }
    int32_t windowEnd() const { return windowEnd_; }

private:
    void close();
    void dropHeld();
    void load(int32_t a);
    void fill(int16_t* buffer, int32_t position, int32_t n);

    TPtr<FileRef> file_;
    int32_t windowLength_ = 0;
    int32_t halfWindow_ = 0;
    std::unique_ptr<AudioFile> audio_;
    int32_t total_ = 0;
    int32_t rate_ = 22050;
    bool open_ = false;
    int32_t windowStart_ = 0;
    int32_t windowEnd_ = 0;
    void (*hook_)() = nullptr;
    std::vector<int16_t> window_;
    std::string error_;
    bool held_ = false;
    std::vector<int16_t> whole_;  // all samples, when held
    std::vector<std::pair<int32_t, TPtr<SampleStream>>> heldRates_;
};

}  // namespace kalderin
