// A scripted playback session that both builds run through the plug-in: the same messages
// and the same generated audio in the same blocks, with a player that answers the plug-in's
// queries from its own frame count. The Linux core's output is the reference that the
// Windows DLL's output must equal byte for byte.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace vantor::mixcheck {

// The player's side of the queries: status, output position and window size.
class ScriptedPlayer {
public:
    void start(int32_t rate);  // a new track at `rate`, position 0
    void seekMs(int64_t ms);
    void advance(int32_t frames) { frames_ += frames; }
    int64_t positionMs() const;
    void setPaused(bool paused) { paused_ = paused; }
    void setDoubleSize(bool doubleSize) { doubleSize_ = doubleSize; }

    // The answer to query 104 (1 playing, 3 paused), 105 (position in milliseconds) or
    // 608 (1 at double size); false for any other query.
    bool answer(int32_t query, int64_t& value) const;

private:
    std::atomic<int32_t> rate_{44100};
    std::atomic<int64_t> frames_{0};
    std::atomic<bool> paused_{false};
    std::atomic<bool> doubleSize_{false};
};

// How the session reaches the plug-in: its message window, Winamp's main window (through
// the plug-in's watch) and the audio callback.
class PluginDriver {
public:
    virtual ~PluginDriver() = default;
    virtual void copyData(uint32_t code, const void* data, uint32_t size) = 0;
    virtual void toMainWindow(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
    virtual void modifySamples(void* samples, int32_t frames, int32_t bits, int32_t channels, int32_t rate) = 0;
};

// Runs the whole session (several tracks: 16-bit stereo and mono at 44100, 22050 and
// 48000 Hz, six channels, 8-bit mono and stereo; seeks, position-bar clicks, pause, patch
// and volume changes) and returns the bytes of every block after the plug-in, in order.
std::vector<uint8_t> runMixSession(PluginDriver& plugin, ScriptedPlayer& player);

}  // namespace vantor::mixcheck
