/*
 * Keeps a process-wide map, guarded by one mutex, from generated names to audio held in memory.
 * Each registration adds one entry under a fresh numbered name and erases it when destroyed, and
 * lookups hand out shared ownership of the audio.
 */
#include "audio/MemoryAudio.h"

#include <map>
#include <mutex>

namespace kalderin {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<const MemoryAudio>> byName;
    uint64_t counter = 0;
};

// A function-local static, so the registry is built on its first use.
Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

MemoryAudioRegistration::MemoryAudioRegistration(std::shared_ptr<const MemoryAudio> audio) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // A NUL inside the name: no file name can contain one, so no file is ever shadowed.
    name_ = std::string("\0memory-audio-", 14) + std::to_string(++r.counter);
    r.byName.emplace(name_, std::move(audio));
}

MemoryAudioRegistration::~MemoryAudioRegistration() {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.byName.erase(name_);
}

std::shared_ptr<const MemoryAudio> findMemoryAudio(const std::string& name) {
    // A name not starting with NUL is turned away before the lock is taken, so ordinary file names
    // never touch the registry.
    if (name.empty() || name[0] != '\0') return nullptr;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.byName.find(name);
    return it == r.byName.end() ? nullptr : it->second;
}

}  // namespace kalderin
