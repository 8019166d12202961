// The module's Config, Init and Quit on Windows.
#include "plugin/windows/PluginLifecycle.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "plugin/PatchTable.h"
#include "plugin/PluginState.h"
#include "plugin/windows/MessageWindow.h"
#include "plugin/windows/PluginResources.h"
#include "plugin/windows/WatchWindowProcedure.h"
#include "plugin/windows/WindowsHostLink.h"

namespace vantor::windows {

// Shown unchanged as the body of the About box that configModule opens.
const char* const kAboutText =
    "Melodax DSP v0.91\n"
    "Beta\n"
    "Made by the Kalderin developers\n"
    "Chord recognition and playback for recorded music\n"
    "Questions and reports: the Kalderin project's issue tracker";

namespace {

// Loads RAW resource `id` as the recording of `patch`. A missing or unloadable resource
// is reported and leaves the patch silent; loading goes on.
void loadRecording(HINSTANCE instance, int patch) {
    // The patch number indexes kPatches directly, so it must lie in 0..kPatchCount-1; the entry
    // supplies both the resource id and the constants handed to the recording.
    const PatchConstants& constants = kPatches[static_cast<size_t>(patch)];
    const HRSRC found = FindResourceA(instance, MAKEINTRESOURCEA(constants.resourceId), "RAW");
    if (!found) MessageBoxA(nullptr, "FR", "FR", MB_OK);
    // Each step runs only if the one before it succeeded, so a missing resource reaches load as
    // size 0 with null bytes rather than the call being skipped.
    const DWORD size = found ? SizeofResource(instance, found) : 0;
    const HGLOBAL loaded = found ? LoadResource(instance, found) : nullptr;
    if (!loaded) MessageBoxA(nullptr, "LR", "LR", MB_OK);
    // The pointer refers to the module's own resource memory, which stays valid while the library
    // is loaded; nothing here frees or unlocks it.
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    pluginState().recordings[static_cast<size_t>(patch)].load(constants, static_cast<const uint8_t*>(bytes), size);
}

}  // namespace

void configModule(DspModule* module) {
    // Blocks until the user closes the box, which is owned by the window the host passed in.
    MessageBoxA(static_cast<HWND>(module->parentWindow), kAboutText, "About", MB_OK);
}

int initModule(DspModule* module) {
    PluginState& state = pluginState();
    const HWND winamp = static_cast<HWND>(module->parentWindow);
    const HINSTANCE instance = static_cast<HINSTANCE>(module->libraryInstance);
    // Stored first because the host link's queries and the watch procedure both read the main
    // window from the shared state.
    state.winampWindow = winamp;
    setPluginHostLink(&windowsHostLink());

    // Resources 105, 108 and 107, in that order, as patches 0, 1 and 2.
    for (int patch = 0; patch < kPatchCount; ++patch) loadRecording(instance, patch);

    // Zero-initialised, so only the procedure, instance and class name are set and every other
    // field of the class is empty.
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = messageWindowProcedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kMessageWindowClass;
    // A failure is only reported; initialisation carries on.
    if (!RegisterClassA(&windowClass)) MessageBoxA(nullptr, "Error registering window class", "blah", MB_OK);

    // Created from the dialog resource, owned by the main window, with messageDialogProcedure
    // handling its messages.
    const HWND messageWindow = CreateDialogParamA(instance, MAKEINTRESOURCEA(VANTOR_MESSAGE_WINDOW_DIALOG), winamp,
                                                  messageDialogProcedure, 0);
    // Kept hidden; the handle is saved so quitModule can destroy it.
    ShowWindow(messageWindow, SW_HIDE);
    state.messageWindow = messageWindow;

    // Cleared before the watch goes in; quitModule puts the previous procedure back only while
    // this is still false.
    state.windowProcRestored = false;
    // SetWindowLongA returns the procedure it replaces, which the watch forwards to and quitModule
    // restores; from here every message to the main window passes through watchWindowProcedure.
    state.previousWindowProc = reinterpret_cast<void*>(
        SetWindowLongA(winamp, GWL_WNDPROC, reinterpret_cast<LONG>(watchWindowProcedure)));
    // Returns 0 whatever failed above.
    return 0;
}

void quitModule(DspModule* module) {
    PluginState& state = pluginState();
    if (!state.windowProcRestored)
        SetWindowLongA(static_cast<HWND>(state.winampWindow), GWL_WNDPROC,
                       reinterpret_cast<LONG>(state.previousWindowProc));
    // Cleared after destruction so no later code reaches the destroyed handle.
    DestroyWindow(static_cast<HWND>(state.messageWindow));
    state.messageWindow = nullptr;
    // Runs after the window is destroyed, with the same instance handle the class was registered
    // with.
    UnregisterClassA(kMessageWindowClass, static_cast<HINSTANCE>(module->libraryInstance));
}

}  // namespace vantor::windows
