// Decisions of the watch installed on Winamp's main window: which messages mean that
// playback may have jumped (resync), which mark a press on the position bar, and which
// are withheld from Winamp. The Windows shell carries out the returned action.
#pragma once

#include <cstdint>

#include "plugin/HostLink.h"
#include "plugin/PluginState.h"

namespace vantor {

inline constexpr uint32_t kWmDestroy = 0x0002;
inline constexpr uint32_t kWmCopyData = 0x004A;
inline constexpr uint32_t kWmCommand = 0x0111;
inline constexpr uint32_t kWmSysCommand = 0x0112;
inline constexpr uint32_t kWmLButtonDown = 0x0201;
inline constexpr uint32_t kWmLButtonUp = 0x0202;
inline constexpr uint32_t kWmUser = 0x0400;
inline constexpr intptr_t kJumpToTimeRequest = 106;  // WM_USER lParam

enum class WatchAction {
    PassOn,            // call Winamp's previous procedure and return its result
    Withhold,          // return 0 without calling Winamp's procedure
    RestoreAndRepost,  // put the previous procedure back, post the same message again, return 1
};

// Decides on one message to Winamp's main window and updates the flags it concerns.
// On WM_DESTROY it also records that the previous procedure is (being) restored.
WatchAction watchMessage(PluginState& state, HostLink& host, uint32_t message, uintptr_t wParam, intptr_t lParam);

// True when a press at (x, y) lies on Winamp's position bar at the given size scale (1 or 2).
bool isOnPositionBar(int32_t x, int32_t y, int32_t scale);

}  // namespace vantor
