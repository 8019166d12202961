// Audio a host hands over in memory instead of a file: 16-bit samples at the host's
// rate and channel count, registered under a name that stands for them. The engine
// opens that name like a file name and reads the samples through the same conversion
// chains as a file's PCM.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kalderin {

struct MemoryAudio {
    uint32_t rate = 0;
    uint16_t channels = 0;
    std::vector<int16_t> samples;  // interleaved frames
};

// Keeps the audio registered, under a name no file has, until it goes.
class MemoryAudioRegistration {
public:
    explicit MemoryAudioRegistration(std::shared_ptr<const MemoryAudio> audio);
    ~MemoryAudioRegistration();
    MemoryAudioRegistration(const MemoryAudioRegistration&) = delete;
    MemoryAudioRegistration& operator=(const MemoryAudioRegistration&) = delete;

    const std::string& name() const { return name_; }

private:
    std::string name_;
};

// The audio registered under `name`, or null.
std::shared_ptr<const MemoryAudio> findMemoryAudio(const std::string& name);

}  // namespace kalderin
