// Sending the three kinds of request block through a layer, waiting on the
// request's event while the layer reports it pending.
#pragma once

#include <cstdint>
#include <optional>

#include "audio/cd/AspiLayer.h"
#include "audio/cd/AspiRequests.h"
#include "audio/cd/DeviceAddress.h"
#include "audio/cd/ScsiCommands.h"

namespace kalderin::cd {

// The adapter's inquiry answer; nothing when the request fails.
std::optional<aspi::HostAdapterInquiry> inquireAdapter(AspiLayer& layer, uint8_t adapter);

// The device type at that address; nothing when there is no device.
std::optional<uint8_t> deviceTypeAt(AspiLayer& layer, const DeviceAddress& address);

// Executes one command with 14 sense bytes. True on status 1; otherwise the last
// error becomes -4 with the request's status.
bool executeCommand(AspiLayer& layer, const DeviceAddress& address, uint8_t flags, const Cdb& cdb, uint8_t* buffer,
                    uint32_t length);

// Flags of a command that reads data, and of one that only sends its parameters.
inline constexpr uint8_t kReadFlags = aspi::kDataIn | aspi::kEventNotify;
inline constexpr uint8_t kSendFlags = aspi::kEventNotify;

}  // namespace kalderin::cd
