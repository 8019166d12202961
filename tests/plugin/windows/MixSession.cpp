// The scripted playback session.
#include "tests/plugin/windows/MixSession.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace vantor::mixcheck {

namespace {

// Message and command numbers as Winamp sends them; spelt out here so that the session
// does not depend on the code under test for them.
constexpr uint32_t kWmCommand = 0x0111;
constexpr uint32_t kWmLButtonDown = 0x0201;
constexpr uint32_t kWmLButtonUp = 0x0202;
constexpr uint32_t kWmUser = 0x0400;
// Ids the session sends: play, stop, the 5-second forward jump, and the one the watch withholds.
constexpr uintptr_t kPlay = 40045, kStop = 40047, kForward5s = 40060, kWithheld = 40193;
constexpr intptr_t kJumpToTime = 106;
constexpr uint32_t kSetSequence = 3000, kSetPatch = 3020, kSetVolume = 3030;
// Frames per block unless a step asks for another length.
constexpr int32_t kBlockFrames = 576;

// The same packing as a mouse message's lParam: x in the low word, y in the high word, each cut to
// 16 bits.
intptr_t pointAt(int32_t x, int32_t y) {
    return static_cast<intptr_t>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) | static_cast<uint16_t>(x));
}

// Every chord name in turn, 0.3 s apart, a silent item and a line end.
std::string everyChord() {
    // 24 names. At 0.3 s steps the last one starts at 6.9 s, so the silent item at 7.2 s and the C
    // at 7.5 s follow the run.
    const char* names[] = {"A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#",
                           "a", "a#", "b", "c", "c#", "d", "d#", "e", "f", "f#", "g", "g#"};
    std::string text;
    int tenths = 0;
    for (const char* name : names) {
        // Built from whole tenths to avoid float formatting. For example, tenths 27 gives "2.7".
        text += "{" + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + ", " + name + "}";
        tenths += 3;
    }
    return text + "{7.2, ?}{7.5, C}\r\n";
}

// Times that are not multiples of the block length, with a plain line end.
const std::string kEngineText = "{0, C}{2.50431, G}{4.50376, a}{6.50322, F}\n";
// Seven-digit fractions, an exponent form and a trailing tab, so both builds must parse the same
// awkward numbers.
const std::string kOddTimes = "{0.1234567, e}{1.000001, f#}{1.75e0, d}{2.3333333, B}\t";

// Deterministic test audio, integers only: two sawtooth-like tones and noise per channel,
// with an occasional full-scale sample.
class Signal {
public:
    // Sample n is a channel-dependent sawtooth times 6, plus a period-1000 ramp times 4, plus
    // noise reduced modulo 1500. Every 997th sample is forced to full scale, alternating by the
    // parity of n / 997; for example, n = 0 gives -32768. One counter serves all channels, so
    // values depend on the interleaving order.
    int16_t next16(int channel) {
        const int64_t n = count_++;
        const int32_t saw = static_cast<int32_t>((n * (17 + 5 * channel)) % 4096) - 2048;
        const int32_t slow = static_cast<int32_t>((n * 3) % 1000) - 500;
        int32_t v = saw * 6 + slow * 4 + noise() % 1500;
        if (n % 997 == 0) v = (n / 997) % 2 ? 32767 : -32768;
        return static_cast<int16_t>(std::clamp(v, -32768, 32767));
    }
    // The noise shifted right by three, cut to its low byte and used as an unsigned 8-bit sample.
    uint8_t next8() { return static_cast<uint8_t>(noise() >> 3); }

private:
    // A linear congruential step with 32-bit wraparound from a fixed seed, so every run yields the
    // same stream. Bits 16..30 give 0..32767, shifted to -16384..16383.
    int32_t noise() {
        state_ = state_ * 1103515245u + 12345u;
        return static_cast<int32_t>((state_ >> 16) & 0x7FFF) - 0x4000;
    }
    int64_t count_ = 0;
    uint32_t state_ = 2024;
};

// The current track's format. Only 16 and 8 bits are used by the session.
struct Format {
    int32_t bits;
    int32_t channels;
    int32_t rate;
};

// Keeps the plug-in and the scripted player in step. format_, set by startTrack, decides how play
// builds blocks.
class Session {
public:
    Session(PluginDriver& plugin, ScriptedPlayer& player) : plugin_(plugin), player_(player) {}

    void sequence(const std::string& text) {
        // Sent as a host sends a string: with its terminating zero.
        plugin_.copyData(kSetSequence, text.c_str(), static_cast<uint32_t>(text.size() + 1));
    }
    // Patch and volume carry their value in the size field, with no data.
    void patch(uint32_t p) { plugin_.copyData(kSetPatch, nullptr, p); }
    void volume(uint32_t v) { plugin_.copyData(kSetVolume, nullptr, v); }
    void command(uintptr_t id) { plugin_.toMainWindow(kWmCommand, id, 0); }

    // Resets the player to frame 0 at the new rate, playing and at normal size. It then sends stop
    // and play, which the watch answers with a resync for the new track.
    void startTrack(Format f) {
        format_ = f;
        player_.start(f.rate);
        player_.setPaused(false);
        player_.setDoubleSize(false);
        command(kStop);
        command(kPlay);
    }

    // Plays `blocks` blocks of `frames` frames each.
    void play(int blocks, int32_t frames = kBlockFrames) {
        // 16 bits gives 2 bytes per sample and 8 bits gives 1.
        const size_t bytesPerSample = format_.bits / 8;
        for (int b = 0; b < blocks; ++b) {
            // Samples are interleaved by channel, so i % channels is the channel of sample i.
            const size_t count = static_cast<size_t>(frames) * static_cast<size_t>(format_.channels);
            std::vector<uint8_t> block(count * bytesPerSample);
            for (size_t i = 0; i < count; ++i) {
                if (format_.bits == 16) {
                    const auto v = static_cast<uint16_t>(signal_.next16(static_cast<int>(i % format_.channels)));
                    // Stored little-endian, low byte first.
                    block[2 * i] = static_cast<uint8_t>(v & 0xFF);
                    block[2 * i + 1] = static_cast<uint8_t>(v >> 8);
                } else {
                    block[i] = signal_.next8();
                }
            }
            // The plug-in works on the block in place. The player then advances by the block's
            // frames, so queries during the next block see the new position.
            plugin_.modifySamples(block.data(), frames, format_.bits, format_.channels, format_.rate);
            player_.advance(frames);
            // The processed bytes are appended in order, and they form the mix compared with the
            // reference.
            out_.insert(out_.end(), block.begin(), block.end());
        }
    }
    // Seconds of blocks at the current rate.
    void playSeconds(double seconds) { play(static_cast<int>(seconds * format_.rate / kBlockFrames)); }

    void seek(int64_t ms) { player_.seekMs(ms); }
    // Press, move the player, then release. The seek happens between the two messages, as in a
    // drag on the bar.
    void clickPositionBar(int32_t x, int32_t y, bool doubleSize, int64_t toMs) {
        player_.setDoubleSize(doubleSize);
        plugin_.toMainWindow(kWmLButtonDown, 0, pointAt(x, y));
        player_.seekMs(toMs);
        plugin_.toMainWindow(kWmLButtonUp, 0, pointAt(x, y));
    }
    // The position moves first, so the resync from the jump request reads the new position.
    void jumpToTime(int64_t ms) {
        player_.seekMs(ms);
        plugin_.toMainWindow(kWmUser, 0, kJumpToTime);
    }
    void pauseAndResume() {
        player_.setPaused(true);
        command(kPlay);  // play while paused resumes: no resync
        player_.setPaused(false);
    }

    // Moves the bytes out and leaves out_ valid but unspecified. runMixSession calls this once, at
    // the end.
    std::vector<uint8_t> take() { return std::move(out_); }

private:
    PluginDriver& plugin_;
    ScriptedPlayer& player_;
    Signal signal_;
    Format format_{16, 2, 44100};
    std::vector<uint8_t> out_;
};

}  // namespace

void ScriptedPlayer::start(int32_t rate) {
    rate_ = rate;
    frames_ = 0;
}

// Converts through the current rate; 3000 ms at 22050 Hz is frame 66150. positionMs reverses this
// with integer division, rounding down.
void ScriptedPlayer::seekMs(int64_t ms) { frames_ = ms * rate_ / 1000; }

int64_t ScriptedPlayer::positionMs() const { return frames_ * 1000 / rate_; }

// Status is 3 while paused and 1 otherwise. Any other id returns false and leaves value untouched.
bool ScriptedPlayer::answer(int32_t query, int64_t& value) const {
    switch (query) {
        case 104: value = paused_ ? 3 : 1; return true;
        case 105: value = positionMs(); return true;
        case 608: value = doubleSize_ ? 1 : 0; return true;
        default: return false;
    }
}

// The steps run in a fixed order on the calling thread. Both builds run this same function, so
// their outputs can be compared byte for byte.
std::vector<uint8_t> runMixSession(PluginDriver& plugin, ScriptedPlayer& player) {
    Session s(plugin, player);
    // Whatever an earlier user left: no press pending, full volume, the first patch.
    plugin.toMainWindow(kWmLButtonUp, 0, 0);

    s.volume(100);
    s.patch(0);
    s.sequence(everyChord());
    s.startTrack({16, 2, 44100});
    s.play(200);
    // The player jumps 5 s ahead before the forward command arrives, so the resync it causes reads
    // the moved position.
    s.seek(player.positionMs() + 5000);
    s.command(kForward5s);
    s.play(150);
    s.jumpToTime(1000);
    s.play(250);
    // The withheld command must not resync. The 301-frame blocks after it test a block length
    // other than 576.
    s.command(kWithheld);
    s.play(10, 301);

    s.patch(1);
    s.volume(250);
    s.sequence(kEngineText);
    s.startTrack({16, 1, 22050});
    s.play(100);
    s.pauseAndResume();
    s.play(50);
    s.clickPositionBar(40, 150, true, 3000);
    s.play(120);

    s.patch(2);
    s.volume(60);
    s.sequence(everyChord());
    s.startTrack({16, 2, 22050});
    s.play(60);
    // A patch change in the middle of a track, without restarting it.
    s.patch(0);
    s.play(60);
    s.volume(30);
    s.playSeconds(2.0);

    s.patch(0);
    s.volume(100);
    s.sequence(kOddTimes);
    s.startTrack({8, 1, 22050});
    // Whole blocks only: 3.0 s at 22050 Hz is 66150 / 576, so 114 blocks, with the remainder
    // dropped.
    s.playSeconds(3.0);
    // Blocks of 577 frames, one frame over the default.
    s.play(20, 577);

    s.patch(2);
    s.volume(80);
    s.sequence(everyChord());
    s.startTrack({8, 2, 44100});
    s.playSeconds(4.0);
    // At normal size (100, 75) lies on the bar (x 18..263, y 73..81), so the release resyncs at
    // 6500 ms.
    s.clickPositionBar(100, 75, false, 6500);
    s.playSeconds(1.5);

    s.patch(1);
    s.sequence("{0, A}{1, a}{2, ?}{2.5, G#}");
    s.startTrack({16, 2, 48000});
    s.playSeconds(3.0);

    s.sequence(kEngineText);
    // Six channels, so the sawtooth step runs from 17 to 42 across them.
    s.startTrack({16, 6, 44100});
    s.seek(2400);
    s.command(kForward5s);
    s.playSeconds(1.0);
    return s.take();
}

}  // namespace vantor::mixcheck
