// The core's host link on Windows.
#include "plugin/windows/WindowsHostLink.h"

#include <windows.h>

#include <string>

#include "plugin/PluginState.h"

namespace vantor::windows {

namespace {

constexpr UINT kQueryTimeoutMs = 1500;

}  // namespace

bool WindowsHostLink::queryWinamp(int32_t id, int64_t& answer) {
    const HWND winamp = static_cast<HWND>(pluginState().winampWindow);
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(winamp, WM_USER, 0, static_cast<LPARAM>(id), SMTO_ABORTIFHUNG, kQueryTimeoutMs, &result))
        return false;
    // The answer is a window procedure's result: a signed 32-bit value.
    answer = static_cast<int32_t>(static_cast<uint32_t>(result));
    return true;
}

void WindowsHostLink::trace(std::string_view line) { OutputDebugStringA(std::string(line).c_str()); }

WindowsHostLink& windowsHostLink() {
    static WindowsHostLink link;
    return link;
}

}  // namespace vantor::windows
