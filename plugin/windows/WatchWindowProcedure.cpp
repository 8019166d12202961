// The watch on Winamp's main window.
#include "plugin/windows/WatchWindowProcedure.h"

#include "plugin/PluginState.h"
#include "plugin/WatchProcedure.h"
#include "plugin/windows/WindowsHostLink.h"

namespace vantor::windows {

// Reads the saved previous procedure on every call, so initModule must store it before installing
// this watch.
LRESULT CALLBACK watchWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    PluginState& state = pluginState();
    const auto previous = reinterpret_cast<WNDPROC>(state.previousWindowProc);
    switch (watchMessage(state, windowsHostLink(), message, wParam, lParam)) {
        case WatchAction::Withhold:
            return 0;
        // Winamp's own procedure goes back in first, so the reposted WM_DESTROY reaches it instead
        // of this watch; the current message is answered with 1 and not forwarded.
        case WatchAction::RestoreAndRepost: {
            const HWND winamp = static_cast<HWND>(state.winampWindow);
            SetWindowLongA(winamp, GWL_WNDPROC, reinterpret_cast<LONG>(previous));
            PostMessageA(winamp, WM_DESTROY, wParam, lParam);
            return 1;
        }
        case WatchAction::PassOn:
            break;
    }
    // Messages the core passes on reach the previous procedure unchanged.
    return CallWindowProcA(previous, window, message, wParam, lParam);
}

}  // namespace vantor::windows
