// The plug-in core's only window onto its host: Winamp's status queries and the trace output.
// The Windows shell answers them with SendMessageTimeoutA / OutputDebugStringA; tests use fakes.
#pragma once

#include <cstdint>
#include <string_view>

namespace vantor {

// Query ids sent to Winamp's main window as WM_USER messages.
inline constexpr int32_t kQueryPlaybackStatus = 104;  // 3 means paused
inline constexpr int32_t kQueryOutputPosition = 105;  // milliseconds
inline constexpr int32_t kQueryDoubleSize = 608;      // non-zero at double size
inline constexpr int64_t kStatusPaused = 3;

class HostLink {
public:
    virtual ~HostLink() = default;
    // Asks Winamp query `id`; false when the query failed or timed out (answer untouched).
    virtual bool queryWinamp(int32_t id, int64_t& answer) = 0;
    // One debug trace line.
    virtual void trace(std::string_view line) = 0;
};

// A host that answers nothing and drops every trace line.
class SilentHostLink final : public HostLink {
public:
    bool queryWinamp(int32_t, int64_t&) override { return false; }
    void trace(std::string_view) override {}
};

}  // namespace vantor
