// The DSP plug-in records as the player lays them out on 32-bit Windows, written from the
// player's side so that the host checks the DLL's layout instead of sharing its header.
#pragma once

#include <windows.h>

#include <cstddef>

namespace vantor::host {

struct PlayerDspModule {
    char* description;
    HWND parent;
    HINSTANCE instance;
    void (*config)(PlayerDspModule*);
    int (*init)(PlayerDspModule*);
    int (*modifySamples)(PlayerDspModule*, short* samples, int frames, int bits, int channels, int rate);
    void (*quit)(PlayerDspModule*);
    void* userData;
};

struct PlayerDspHeader {
    int version;
    char* description;
    PlayerDspModule* (*getModule)(int);
};

static_assert(sizeof(PlayerDspModule) == 32 && offsetof(PlayerDspModule, quit) == 24);
static_assert(sizeof(PlayerDspHeader) == 12);

using GetHeaderFunction = PlayerDspHeader* (*)();

}  // namespace vantor::host
