// The plug-in's header and module records.
#include "plugin/PluginRecords.h"

#include "plugin/ModifySamples.h"
#include "plugin/PluginState.h"

namespace vantor {

namespace {

// Null until setPluginHostLink is called; pluginHostLink falls back to a silent link while it
// stays null.
HostLink* currentHost = nullptr;

// Ignores the module pointer: every call mixes the one process-wide state through whichever host
// link is set at the moment of the call.
int moduleModifySamples(DspModule*, short* samples, int frames, int bits, int channels, int rate) {
    return modifySamples(pluginState(), pluginHostLink(), samples, frames, bits, channels, rate);
}

DspModule theModule{kPluginDescription, nullptr, nullptr, nullptr, nullptr, moduleModifySamples, nullptr, nullptr};

DspModule* getModule(int index) { return index == 0 ? &theModule : nullptr; }

DspHeader theHeader{kDspHeaderVersion, kPluginDescription, getModule};

}  // namespace

DspHeader* dspHeader() { return &theHeader; }
DspModule* dspModule() { return &theModule; }

void setPluginHostLink(HostLink* host) { currentHost = host; }

HostLink& pluginHostLink() {
    static SilentHostLink silent;
    // Chosen on each call, so setting the link back to null returns later calls to the silent
    // link.
    return currentHost ? *currentHost : silent;
}

}  // namespace vantor
