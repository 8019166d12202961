// How the compression-manager reader tells the user that a codec could not be opened.
// The call goes through this pointer (the system's message box by default) so a test
// can put a recorder here: a real dialog would wait for a click that never comes.
#pragma once

#include <windows.h>

namespace kalderin {

using AcmMessageBoxFunction = int(WINAPI*)(HWND owner, LPCSTR text, LPCSTR caption, UINT style);

extern AcmMessageBoxFunction acmMessageBox;

// The text shown when a decoding stream cannot be opened.
inline constexpr const char* kAcmOpenFailedText = "The system is unable to open ACM driver. Maybe it is busy.";

}  // namespace kalderin
