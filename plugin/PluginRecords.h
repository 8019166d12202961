// The records through which Winamp reaches the plug-in: the header returned by the
// plug-in's only export and the one module record it hands out.
#pragma once

#include <cstdint>

#include "plugin/HostLink.h"

namespace vantor {

inline constexpr int32_t kDspHeaderVersion = 0x20;
inline constexpr const char* kPluginDescription = "Melodax DSP v0.91";

struct DspModule {
    const char* description;
    void* parentWindow;     // filled by the host: Winamp's main window
    void* libraryInstance;  // filled by the host
    void (*config)(DspModule*);
    int (*init)(DspModule*);
    int (*modifySamples)(DspModule*, short* samples, int frames, int bits, int channels, int rate);
    void (*quit)(DspModule*);
    void* userData;
};

struct DspHeader {
    int32_t version;
    const char* description;
    DspModule* (*getModule)(int index);
};

// The header record; its get-module gives the module for index 0 and none otherwise.
DspHeader* dspHeader();

// The module record. Its ModifySamples runs the core on pluginState() with the host link
// set below; Config, Init and Quit are left for the Windows shell to fill in.
DspModule* dspModule();

// The host link that the module's ModifySamples uses (none set: queries fail, no traces).
void setPluginHostLink(HostLink* host);
HostLink& pluginHostLink();

}  // namespace vantor
