// Decisions of the watch on Winamp's main window.
#include "plugin/WatchProcedure.h"

namespace vantor {

namespace {

// Command ids of Winamp's main window.
bool isPlayCommand(uintptr_t id) { return id == 40045 || id == 40145 || id == 40155; }

bool isJumpCommand(uintptr_t id) {
    switch (id) {
        case 40044: case 40047: case 40048:  // previous, stop, next
        case 40144: case 40147: case 40148:  // the same with Shift
        case 40154: case 40157: case 40158:  // the same with Ctrl
        case 40060: case 40061:              // 5 seconds forwards / backwards
            return true;
        default:
            return false;
    }
}

constexpr uintptr_t kWithheldCommand = 40193;

// Takes the low 16 bits as a signed value, so 0xFFFF gives -1 rather than 65535 and a press left
// of or above the window fails the bar test.
int32_t signedWord(uint32_t word) { return static_cast<int16_t>(static_cast<uint16_t>(word)); }

}  // namespace

bool isOnPositionBar(int32_t x, int32_t y, int32_t s) {
    return x >= 18 * s && x <= 264 * s - 1 && y >= 73 * s && y <= 82 * s - 1;
}

WatchAction watchMessage(PluginState& state, HostLink& host, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
        case kWmDestroy:
            // Recorded before the shell acts on the returned action.
            state.windowProcRestored = true;
            return WatchAction::RestoreAndRepost;
        case kWmCommand:
        case kWmSysCommand:
            if (isPlayCommand(wParam)) {
                // Play while paused only resumes: the position does not move.
                int64_t status = 0;
                // A failed status query counts like paused: no resync is set.
                if (host.queryWinamp(kQueryPlaybackStatus, status) && status != kStatusPaused)
                    state.resync.store(true, std::memory_order_relaxed);
            } else if (isJumpCommand(wParam)) {
                state.resync.store(true, std::memory_order_relaxed);
            } else if (wParam == kWithheldCommand) {
                return WatchAction::Withhold;
            }
            return WatchAction::PassOn;
        case kWmLButtonDown: {
            int64_t doubleSize = 0;
            // Scale 2 only when the query succeeds and answers nonzero; a failed query is taken as
            // normal size.
            const int32_t scale = host.queryWinamp(kQueryDoubleSize, doubleSize) && doubleSize != 0 ? 2 : 1;
            const uint32_t bits = static_cast<uint32_t>(lParam);
            if (isOnPositionBar(signedWord(bits & 0xFFFF), signedWord(bits >> 16), scale))
                state.pressed.store(true, std::memory_order_relaxed);
            return WatchAction::PassOn;
        }
        case kWmLButtonUp:
            // exchange clears the press and reports whether one was marked, so only a release that
            // follows a press on the bar requests a resync; a release elsewhere changes nothing.
            if (state.pressed.exchange(false, std::memory_order_relaxed))
                state.resync.store(true, std::memory_order_relaxed);
            return WatchAction::PassOn;
        case kWmUser:
            // Other WM_USER requests pass on without touching the flags.
            if (lParam == kJumpToTimeRequest) state.resync.store(true, std::memory_order_relaxed);
            return WatchAction::PassOn;
        default:
            return WatchAction::PassOn;
    }
}

}  // namespace vantor
