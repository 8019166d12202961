#include "audio/cd/Requests.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "audio/cd/CdErrors.h"
#include "platform/NamedObjects.h"

namespace kalderin::cd {

namespace {

// One request handed to a layer, with everything the layer may write into.
struct InFlight {
    aspi::ExecuteScsiRequest request;
    std::unique_ptr<platform::CompletionEvent> event;
    std::vector<uint8_t> data;
};

// The status the layer writes, read afresh: a library may complete the request on
// a thread of its own.
uint8_t statusOf(const aspi::RequestHeader& header) {
    std::atomic_thread_fence(std::memory_order_acquire);
    return *static_cast<const volatile uint8_t*>(&header.status);
}

}  // namespace

std::optional<aspi::HostAdapterInquiry> inquireAdapter(AspiLayer& layer, uint8_t adapter) {
    aspi::HostAdapterInquiry request;
    request.header.command = aspi::kHostAdapterInquiry;
    request.header.adapter = adapter;
    layer.send(&request);
    if (statusOf(request.header) != aspi::kComplete) return std::nullopt;
    return request;
}

std::optional<uint8_t> deviceTypeAt(AspiLayer& layer, const DeviceAddress& address) {
    aspi::DeviceTypeRequest request;
    request.header.command = aspi::kGetDeviceType;
    request.header.adapter = address.adapter;
    request.target = address.target;
    request.lun = address.lun;
    layer.send(&request);
    if (statusOf(request.header) != aspi::kComplete) return std::nullopt;
    return request.deviceType;
}

bool executeCommand(AspiLayer& layer, const DeviceAddress& address, uint8_t flags, const Cdb& cdb, uint8_t* buffer,
                    uint32_t length) {
    // The request, its event and its data live on the heap: a request the layer
    // still has pending after the wait is abandoned to the layer, never freed under it.
    auto flight = std::make_unique<InFlight>();
    flight->event = platform::createCompletionEvent();
    flight->data.assign(buffer, buffer + (buffer ? length : 0));
    aspi::ExecuteScsiRequest& request = flight->request;
    request.header.command = aspi::kExecuteScsiCommand;
    request.header.adapter = address.adapter;
    request.header.flags = flags;
    request.target = address.target;
    request.lun = address.lun;
    request.bufferLength = buffer ? length : 0;
    request.buffer = flight->data.empty() ? nullptr : flight->data.data();
    request.senseLength = aspi::kSenseLength;
    request.cdbLength = cdb.length;
    std::memcpy(request.cdb, cdb.bytes.data(), cdb.length);
    if (flight->event) {
        flight->event->reset();
        request.completionEvent = flight->event->handle();
    }
    layer.send(&request);
    if (statusOf(request.header) == aspi::kPending && flight->event) flight->event->wait(aspi::kCompletionWaitMs);
    const uint8_t status = statusOf(request.header);
    if (status == aspi::kPending) {
        static_cast<void>(flight.release());  // the layer may still write into it
        setLastError(kRequestFailed, status);
        return false;
    }
    if (status != aspi::kComplete) {
        setLastError(kRequestFailed, status);
        return false;
    }
    if (buffer && length) std::memcpy(buffer, flight->data.data(), length);
    return true;
}

}  // namespace kalderin::cd
