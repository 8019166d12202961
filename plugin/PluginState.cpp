// The plug-in's process-wide state instance.
#include "plugin/PluginState.h"

namespace vantor {

PluginState& pluginState() {
    static PluginState state;
    return state;
}

}  // namespace vantor
