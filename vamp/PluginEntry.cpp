// The library's one entry point for Vamp hosts: the descriptor of its one plug-in.
#include <vamp-sdk/PluginAdapter.h>

#include "vamp/KalderinPlugin.h"

namespace {
Vamp::PluginAdapter<kalderin_vamp::KalderinPlugin> g_adapter;
}  // namespace

extern "C" __attribute__((visibility("default"))) const VampPluginDescriptor* vampGetPluginDescriptor(unsigned int version, unsigned int index) {
    if (version < 1) return nullptr;
    return index == 0 ? g_adapter.getDescriptor() : nullptr;
}
