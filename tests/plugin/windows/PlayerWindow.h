// The test player's main window: answers the plug-in's queries from a scripted player and
// records the messages that reach its own window procedure.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

#include "tests/plugin/windows/MixSession.h"

namespace vantor::host {

struct ReceivedMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

class PlayerWindow {
public:
    explicit PlayerWindow(mixcheck::ScriptedPlayer& player);
    ~PlayerWindow();
    PlayerWindow(const PlayerWindow&) = delete;
    PlayerWindow& operator=(const PlayerWindow&) = delete;

    HWND handle() const { return window_; }
    static WNDPROC ownProcedure();

    // Messages seen by the window's own procedure (commands, clicks, WM_USER, WM_DESTROY).
    std::vector<ReceivedMessage> received;
    // How often each query (104, 105, 608) was asked.
    int queries(LPARAM id) const;
    void clear() { received.clear(); }

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    mixcheck::ScriptedPlayer& player_;
    HWND window_ = nullptr;
};

// Runs `work` on a second thread while this thread pumps its messages, as a player's
// window thread does while its output thread calls the plug-in.
void runBesideMessageLoop(const std::function<void()>& work);

}  // namespace vantor::host
