// The plug-in's only export: Winamp's entry to the header record, whose module has the
// Windows Config, Init and Quit and runs the core's mix under fixed float settings.
#include "plugin/ModifySamples.h"
#include "plugin/PluginRecords.h"
#include "plugin/PluginState.h"
#include "plugin/windows/FloatEnvironment.h"
#include "plugin/windows/PluginLifecycle.h"

namespace {

int modifySamplesWithFixedFloat(vantor::DspModule*, short* samples, int frames, int bits, int channels, int rate) {
    vantor::windows::FloatEnvironmentGuard floatEnvironment;
    return vantor::modifySamples(vantor::pluginState(), vantor::pluginHostLink(), samples, frames, bits, channels,
                                 rate);
}

}  // namespace

extern "C" vantor::DspHeader* winampDSPGetHeader2() {
    vantor::DspModule* module = vantor::dspModule();
    module->config = vantor::windows::configModule;
    module->init = vantor::windows::initModule;
    module->modifySamples = modifySamplesWithFixedFloat;
    module->quit = vantor::windows::quitModule;
    return vantor::dspHeader();
}
