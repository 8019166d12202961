// NQASPI, the engine's own request layer: answers the ASPI request blocks for the
// CD drives the engine opened itself, carrying commands to them by SCSI pass-through.
#pragma once

#include <memory>
#include <vector>

#include "audio/cd/AspiLayer.h"
#include "audio/cd/AspiRequests.h"
#include "audio/cd/PassThroughDevice.h"

namespace kalderin::cd {

class NqAspi final : public AspiLayer {
public:
    NqAspi(std::shared_ptr<platform::cd::DriveSystem> system, std::vector<PassThroughDevice> devices);

    uint32_t supportInfo() override;
    uint32_t send(void* request) override;
    int driveLetterOf(const DeviceAddress& address) const override;

    bool hasDevices() const { return !devices_.empty(); }
    uint8_t adapterCount() const { return adapterCount_; }

    // Seconds a passed-through command may take.
    static constexpr uint32_t kCommandTimeoutSeconds = 5;

private:
    uint8_t answerAdapterInquiry(aspi::HostAdapterInquiry& request) const;
    uint8_t answerDeviceType(aspi::DeviceTypeRequest& request) const;
    uint8_t execute(aspi::ExecuteScsiRequest& request);
    PassThroughDevice* find(const DeviceAddress& address);
    const PassThroughDevice* find(const DeviceAddress& address) const;

    std::shared_ptr<platform::cd::DriveSystem> system_;
    std::vector<PassThroughDevice> devices_;
    uint8_t adapterCount_ = 0;
};

}  // namespace kalderin::cd
