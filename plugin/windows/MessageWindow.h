// The hidden message window through which a host sends the chord sequence, patch and volume.
#pragma once

#include <windows.h>

namespace vantor::windows {

inline constexpr const char* kMessageWindowClass = "QuenbyMelodaxWndClass";

// The message handler as the registered class's window procedure and as the dialog
// procedure of the message window: WM_COPYDATA runs the protocol; every message returns 0.
LRESULT CALLBACK messageWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK messageDialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace vantor::windows
