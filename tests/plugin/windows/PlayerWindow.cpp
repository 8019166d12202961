// The test player's main window.
#include "tests/plugin/windows/PlayerWindow.h"

#include <algorithm>

namespace vantor::host {

namespace {

// current is the one window the static procedure serves. A second PlayerWindow would take it over.
constexpr const char* kPlayerClass = "VantorTestPlayerWindow";
PlayerWindow* current = nullptr;

// The messages the watch acts on. Recording them shows whether the watch passed each one to the
// player.
bool isRecorded(UINT message) {
    return message == WM_COMMAND || message == WM_SYSCOMMAND || message == WM_LBUTTONDOWN ||
           message == WM_LBUTTONUP || message == WM_USER || message == WM_DESTROY;
}

// parameter points to the caller's std::function. runBesideMessageLoop does not return until this
// thread ends, so the function outlives the call.
DWORD WINAPI runWork(LPVOID parameter) {
    (*static_cast<const std::function<void()>*>(parameter))();
    return 0;
}

}  // namespace

// current is set before CreateWindowExA, so messages sent during creation already reach this
// object rather than only DefWindowProcA.
PlayerWindow::PlayerWindow(mixcheck::ScriptedPlayer& player) : player_(player) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kPlayerClass;
    RegisterClassA(&windowClass);  // fails harmlessly when a previous window registered it
    current = this;
    window_ = CreateWindowExA(0, kPlayerClass, "Test player", WS_OVERLAPPEDWINDOW, 0, 0, 275, 116, nullptr,
                              nullptr, GetModuleHandleA(nullptr), nullptr);
}

// current is cleared only after DestroyWindow, so the WM_DESTROY that DestroyWindow sends is still
// recorded.
PlayerWindow::~PlayerWindow() {
    if (IsWindow(window_)) DestroyWindow(window_);
    current = nullptr;
}

WNDPROC PlayerWindow::ownProcedure() { return procedure; }

// Counts WM_USER messages with this lParam since the last clear, which is how often the plug-in
// asked that query.
int PlayerWindow::queries(LPARAM id) const {
    return static_cast<int>(std::count_if(received.begin(), received.end(), [id](const ReceivedMessage& m) {
        return m.message == WM_USER && m.lParam == id;
    }));
}

// WM_USER is answered from the scripted player, with 0 for an unknown query. Commands and
// WM_DESTROY are only recorded and return 0, with no default handling.
LRESULT CALLBACK PlayerWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!current) return DefWindowProcA(window, message, wParam, lParam);
    if (isRecorded(message)) current->received.push_back({message, wParam, lParam});
    switch (message) {
        case WM_USER: {
            int64_t value = 0;
            return current->player_.answer(static_cast<int32_t>(lParam), value) ? static_cast<LRESULT>(value) : 0;
        }
        case WM_COMMAND:
        case WM_SYSCOMMAND:
        case WM_DESTROY:
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

// Waits on both the worker's handle and this thread's input queue, and drains the queue on each
// wake. The worker's SendMessage calls to this thread's windows are therefore delivered while it
// runs. If the thread cannot be created, work never runs.
void runBesideMessageLoop(const std::function<void()>& work) {
    HANDLE thread = CreateThread(nullptr, 0, runWork, const_cast<std::function<void()>*>(&work), 0, nullptr);
    if (!thread) return;
    for (;;) {
        const DWORD woken = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT);
        if (woken == WAIT_OBJECT_0) break;
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    CloseHandle(thread);
}

}  // namespace vantor::host
