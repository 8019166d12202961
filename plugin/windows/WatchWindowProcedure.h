// The watch installed on Winamp's main window in place of its own window procedure.
#pragma once

#include <windows.h>

namespace vantor::windows {

// Carries out the core's decision on each message: pass it on to Winamp's previous
// procedure, withhold it, or (on WM_DESTROY) put that procedure back and post the message again.
LRESULT CALLBACK watchWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace vantor::windows
