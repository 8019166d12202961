// The hidden message window.
#include "plugin/windows/MessageWindow.h"

#include "plugin/MessageHandler.h"
#include "plugin/PluginState.h"
#include "plugin/windows/WindowsHostLink.h"

namespace vantor::windows {

namespace {

void handleMessage(UINT message, LPARAM lParam) {
    if (message != WM_COPYDATA || lParam == 0) return;
    // The data is valid only while the message is handled; the core copies what it keeps.
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    handleCopyData(pluginState(), windowsHostLink(), data->dwData, data->lpData, data->cbData);
}

}  // namespace

LRESULT CALLBACK messageWindowProcedure(HWND, UINT message, WPARAM, LPARAM lParam) {
    handleMessage(message, lParam);
    return 0;
}

INT_PTR CALLBACK messageDialogProcedure(HWND, UINT message, WPARAM, LPARAM lParam) {
    handleMessage(message, lParam);
    return 0;
}

}  // namespace vantor::windows
