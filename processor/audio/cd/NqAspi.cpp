/*
 * Acts as an ASPI manager over the platform's SCSI pass-through. send casts each request by its
 * command byte to an adapter inquiry, device type or execute request, then writes the result into
 * the request's status. Devices are the ones the pass-through scan found, addressed by port,
 * target and LUN. INQUIRY is answered from data kept at scan time. Other commands go to the drive
 * handle, which is reopened once when the disc changed or the handle went stale.
 */
#include "audio/cd/NqAspi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audio/cd/CdErrors.h"
#include "platform/NamedObjects.h"

namespace kalderin::cd {

namespace {

constexpr char kManagerId[17] = "NQASPI v0.000001";
constexpr uint8_t kHostScsiId = 7;
constexpr uint8_t kInquiryOpcode = 0x12;

// The port of the pass-through address serves as the ASPI adapter number.
DeviceAddress addressOf(const PassThroughDevice& d) { return {d.address.port, d.address.target, d.address.lun}; }

// Which way the data of a request flows. Without a direction flag the command
// decides; the ones the layer sends that way (mode selections, pause) only write.
platform::cd::DataDirection directionOf(const aspi::ExecuteScsiRequest& r) {
    const bool in = r.header.flags & aspi::kDataIn;
    const bool out = r.header.flags & aspi::kDataOut;
    // With both flags set there is also no data phase, so a length of 0 is passed on.
    if (r.bufferLength == 0 || (in && out)) return platform::cd::DataDirection::None;
    if (in) return platform::cd::DataDirection::In;
    return platform::cd::DataDirection::Out;
}

// The CDB and sense lengths must fit their arrays, a CDB length of 0 is rejected, and a buffer is
// required whenever a length is given.
bool wellFormed(const aspi::ExecuteScsiRequest& r) {
    return r.cdbLength >= 1 && r.cdbLength <= sizeof r.cdb && r.senseLength <= sizeof r.sense &&
           (r.bufferLength == 0 || r.buffer != nullptr);
}

}  // namespace

NqAspi::NqAspi(std::shared_ptr<platform::cd::DriveSystem> system, std::vector<PassThroughDevice> devices)
    : system_(std::move(system)), devices_(std::move(devices)), adapterCount_(adapterCountFor(devices_)) {}

uint32_t NqAspi::supportInfo() {
    // With no devices, the second byte is kNoAdapters and the count is 0. Otherwise the second
    // byte is 1 and the count sits in the low byte: two adapters give 0x102.
    if (devices_.empty()) return uint32_t{aspi::kNoAdapters} << 8;
    return 0x100u + adapterCount_;
}

int NqAspi::driveLetterOf(const DeviceAddress& address) const {
    const PassThroughDevice* d = find(address);
    return d ? d->name.letterIndex : -1;
}

PassThroughDevice* NqAspi::find(const DeviceAddress& address) {
    for (PassThroughDevice& d : devices_)
        if (addressOf(d) == address) return &d;
    return nullptr;
}

const PassThroughDevice* NqAspi::find(const DeviceAddress& address) const {
    // The const overload reuses the non-const search and returns the result as const.
    return const_cast<NqAspi*>(this)->find(address);
}

uint32_t NqAspi::send(void* request) {
    if (!request) {
        // A null request gets kInvalidRequest, since there is no header to write a status into.
        setLastError(kNoRequest);
        return aspi::kInvalidRequest;
    }
    auto* header = static_cast<aspi::RequestHeader*>(request);
    // The command byte decides which structure the pointer is cast to, so the caller must pass one
    // that matches it.
    switch (header->command) {
        case aspi::kHostAdapterInquiry:
            header->status = answerAdapterInquiry(*static_cast<aspi::HostAdapterInquiry*>(request));
            break;
        case aspi::kGetDeviceType:
            header->status = answerDeviceType(*static_cast<aspi::DeviceTypeRequest*>(request));
            break;
        case aspi::kExecuteScsiCommand: {
            auto& exec = *static_cast<aspi::ExecuteScsiRequest*>(request);
            header->status = execute(exec);
            // The request completes here; a caller waiting on its event is woken all the same.
            if ((header->flags & aspi::kEventNotify) && exec.completionEvent)
                platform::setCompletionEvent(exec.completionEvent);
            break;
        }
        default:
            // For an unknown command, the returned status is recorded along with
            // kMalformedRequest.
            setLastError(kMalformedRequest, aspi::kInvalidRequest);
            header->status = aspi::kInvalidRequest;
            break;
    }
    return header->status;
}

uint8_t NqAspi::answerAdapterInquiry(aspi::HostAdapterInquiry& request) const {
    // Adapter numbers run from 0 to adapterCount_ - 1, and the host's own SCSI id is reported as
    // 7.
    if (request.header.adapter >= adapterCount_) return aspi::kInvalidAdapter;
    request.adapterCount = adapterCount_;
    request.scsiId = kHostScsiId;
    std::memcpy(request.managerId, kManagerId, sizeof request.managerId);
    char id[24];
    // Adapter 2 gives "SCSI Adapter 2" plus two spaces; the text is copied at the field's size.
    std::snprintf(id, sizeof id, "SCSI Adapter %u  ", static_cast<unsigned>(request.header.adapter));
    std::memcpy(request.adapterId, id, sizeof request.adapterId);
    return aspi::kComplete;
}

uint8_t NqAspi::answerDeviceType(aspi::DeviceTypeRequest& request) const {
    // Every device in the list is reported as a CD-ROM; any other address reports kNoDevice.
    if (find({request.header.adapter, request.target, request.lun})) {
        request.deviceType = aspi::kCdRomDeviceType;
        return aspi::kComplete;
    }
    request.deviceType = aspi::kUnknownDeviceType;
    return aspi::kNoDevice;
}

uint8_t NqAspi::execute(aspi::ExecuteScsiRequest& request) {
    if (!wellFormed(request)) {
        setLastError(kMalformedRequest, aspi::kInvalidRequest);
        return aspi::kInvalidRequest;
    }
    PassThroughDevice* device = find({request.header.adapter, request.target, request.lun});
    // An unknown address returns kNoDevice without setting the last error.
    if (!device) return aspi::kNoDevice;

    if (request.cdb[0] == kInquiryOpcode) {
        // INQUIRY never reaches the drive. Up to kInquiryBytes of the stored data are copied,
        // fewer when the buffer is shorter.
        const uint32_t n = std::min<uint32_t>(request.bufferLength, kInquiryBytes);
        std::memcpy(request.buffer, device->inquiry.data(), n);
        request.targetStatus = 0;
        return aspi::kComplete;
    }

    platform::cd::ScsiCommand command;
    command.cdb = request.cdb;
    command.cdbLength = request.cdbLength;
    command.direction = directionOf(request);
    command.buffer = request.buffer;
    // With no data phase, the pass-through gets length 0 even when a buffer was given.
    command.length = command.direction == platform::cd::DataDirection::None ? 0 : request.bufferLength;
    command.timeoutSeconds = kCommandTimeoutSeconds;

    platform::cd::PassThroughResult result;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A null handle, as after a failed reopen, is treated like a stale handle.
        if (device->drive) result = device->drive->passThrough(command);
        else result.status = platform::cd::PassThroughStatus::InvalidHandle;
        const bool reopen = result.status == platform::cd::PassThroughStatus::MediaChanged ||
                            result.status == platform::cd::PassThroughStatus::InvalidHandle;
        // There are at most two attempts, and the second result is kept whatever it is.
        if (!reopen || attempt == 1) break;
        // A changed disc or a stale handle: open the drive afresh and try once more.
        device->drive.reset();
        device->drive = system_->openDrive(device->name);
    }
    // The target status is copied whether the command succeeded or failed.
    request.targetStatus = result.scsiStatus;
    if (result.status == platform::cd::PassThroughStatus::Done) return aspi::kComplete;
    // The number of sense bytes is the smallest of the requested, returned and array sizes: 14
    // requested and 18 returned copy 14 when the array holds that many.
    const size_t senseBytes = std::min<size_t>({request.senseLength, result.senseLength, sizeof request.sense});
    std::memcpy(request.sense, result.sense.data(), senseBytes);
    return aspi::kFailed;
}

}  // namespace kalderin::cd
