// The ASPI-style request blocks the CD layer sends: host adapter inquiry, device
// type query and execute SCSI command, laid out byte for byte as the system's ASPI
// library reads them on 32-bit Windows.
#pragma once

#include <cstdint>

namespace kalderin::cd::aspi {

// Request codes.
inline constexpr uint8_t kHostAdapterInquiry = 0x00;
inline constexpr uint8_t kGetDeviceType = 0x01;
inline constexpr uint8_t kExecuteScsiCommand = 0x02;

// Request status.
inline constexpr uint8_t kPending = 0x00;
inline constexpr uint8_t kComplete = 0x01;
inline constexpr uint8_t kFailed = 0x04;
inline constexpr uint8_t kInvalidRequest = 0x80;
inline constexpr uint8_t kInvalidAdapter = 0x81;
inline constexpr uint8_t kNoDevice = 0x82;
// High byte of the support info when there is no adapter.
inline constexpr uint8_t kNoAdapters = 0xE8;

// Request flags.
inline constexpr uint8_t kDataIn = 0x08;
inline constexpr uint8_t kDataOut = 0x10;
inline constexpr uint8_t kEventNotify = 0x40;

// Sense bytes asked for with every command.
inline constexpr uint8_t kSenseLength = 14;
// How long a pending request is waited for.
inline constexpr uint32_t kCompletionWaitMs = 4000;

inline constexpr uint8_t kCdRomDeviceType = 5;
inline constexpr uint8_t kUnknownDeviceType = 0x1F;

#pragma pack(push, 1)

struct RequestHeader {
    uint8_t command = 0;
    uint8_t status = 0;
    uint8_t adapter = 0;
    uint8_t flags = 0;
    uint32_t reserved = 0;
};

struct HostAdapterInquiry {
    RequestHeader header;
    uint8_t adapterCount = 0;
    uint8_t scsiId = 0;
    char managerId[16] = {};
    char adapterId[16] = {};
    // Byte 3: the adapter's number of targets (0 means 8).
    uint8_t adapterUnique[16] = {};
    uint16_t reserved = 0;
};

struct DeviceTypeRequest {
    RequestHeader header;
    uint8_t target = 0;
    uint8_t lun = 0;
    uint8_t deviceType = 0;
    uint8_t reserved = 0;
};

struct ExecuteScsiRequest {
    RequestHeader header;
    uint8_t target = 0;
    uint8_t lun = 0;
    uint16_t reserved1 = 0;
    uint32_t bufferLength = 0;
    uint8_t* buffer = nullptr;
    uint8_t senseLength = 0;
    uint8_t cdbLength = 0;
    uint8_t adapterStatus = 0;
    uint8_t targetStatus = 0;
    // The event a pending request sets when it completes.
    void* completionEvent = nullptr;
    uint8_t reserved2[20] = {};
    uint8_t cdb[16] = {};
    uint8_t sense[kSenseLength + 2] = {};
};

#pragma pack(pop)

static_assert(sizeof(RequestHeader) == 8);
static_assert(sizeof(HostAdapterInquiry) == 60);
static_assert(sizeof(DeviceTypeRequest) == 12);
static_assert(sizeof(void*) != 4 || sizeof(ExecuteScsiRequest) == 80, "the library's layout on 32-bit systems");

}  // namespace kalderin::cd::aspi
