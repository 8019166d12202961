// The module's Config, Init and Quit on Windows.
#pragma once

#include "plugin/PluginRecords.h"

namespace vantor::windows {

// The About box, owned by Winamp's main window.
void configModule(DspModule* module);

// Loads the instrument resources, registers the message window class, creates the hidden
// message window and installs the watch on Winamp's main window. Returns 0.
int initModule(DspModule* module);

// Removes the watch (unless it removed itself), destroys the message window and
// unregisters its class.
void quitModule(DspModule* module);

// The About text: the plug-in, its state, and three lines on its maker.
extern const char* const kAboutText;

}  // namespace vantor::windows
