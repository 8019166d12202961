// The core's host link on Windows: Winamp's queries by SendMessageTimeoutA to its main
// window, traces by OutputDebugStringA.
#pragma once

#include "plugin/HostLink.h"

namespace vantor::windows {

class WindowsHostLink final : public HostLink {
public:
    bool queryWinamp(int32_t id, int64_t& answer) override;
    void trace(std::string_view line) override;
};

// The plug-in's one link.
WindowsHostLink& windowsHostLink();

}  // namespace vantor::windows
