// The request interface carried by the system's ASPI library.
#pragma once

#include <memory>

#include "audio/cd/AspiLayer.h"
#include "platform/CdDrives.h"

namespace kalderin::cd {

class SystemAspiLayer final : public AspiLayer {
public:
    // The library must have both entry points.
    explicit SystemAspiLayer(std::unique_ptr<platform::cd::AspiLibrary> library) : library_(std::move(library)) {}
    uint32_t supportInfo() override { return library_->supportInfo()(); }
    uint32_t send(void* request) override { return library_->sendCommand()(request); }

private:
    std::unique_ptr<platform::cd::AspiLibrary> library_;
};

}  // namespace kalderin::cd
