// CD drives on Windows: the drive letters whose type is CD-ROM, opened as devices
// for SCSI pass-through (or through the optional helper driver when the system
// refuses), and the system's ASPI library loaded at run time.
#ifdef _WIN32

#include "platform/CdDrives.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace platform::cd {

namespace {

// Control codes sent with DeviceIoControl: the first carries a pass-through request to an open
// drive, the second asks the drive for its SCSI address.
constexpr DWORD kPassThroughDirect = 0x4D014;
constexpr DWORD kGetScsiAddress = 0x41018;
// Control codes of the helper driver: open a drive for us, close such a handle.
constexpr DWORD kDriverOpenDrive = 0x22E010;
constexpr DWORD kDriverCloseHandle = 0x22E014;
constexpr const char* kDriverDevice = "\\\\.\\velcaspk";
// Where the sense bytes sit in PassThroughWithSense: the 44-byte header plus the 4-byte filler,
// checked by the static_assert for 32-bit builds.
constexpr DWORD kSenseOffset = 48;
constexpr DWORD kMediaChangedError = 1110;

// Values for the header's dataIn field, chosen from the command's direction.
constexpr UCHAR kDataOut = 0;
constexpr UCHAR kDataIn = 1;
constexpr UCHAR kDataUnspecified = 2;

// The pass-through request: a 44-byte header, then the sense bytes at offset 48.
struct PassThroughDirect {
    USHORT length;
    UCHAR scsiStatus;
    UCHAR pathId;
    UCHAR targetId;
    UCHAR lun;
    UCHAR cdbLength;
    UCHAR senseInfoLength;
    UCHAR dataIn;
    ULONG dataTransferLength;
    ULONG timeOutValue;
    PVOID dataBuffer;
    ULONG senseInfoOffset;
    UCHAR cdb[16];
};

struct PassThroughWithSense {
    PassThroughDirect header;
    // Pads the header so that sense starts at kSenseOffset.
    ULONG filler;
    UCHAR sense[32];
};

struct ScsiAddressAnswer {
    ULONG length;
    UCHAR portNumber;
    UCHAR pathId;
    UCHAR targetId;
    UCHAR lun;
};

#pragma pack(push, 1)
// Packed to exactly 8 bytes, the size the helper driver's open request is sent with.
struct DriverOpenRequest {
    DWORD access;
    BYTE driveIndex;
    BYTE reserved[3];
};
#pragma pack(pop)

// Layouts are checked only for 32-bit builds; other pointer sizes pass unchecked.
static_assert(sizeof(void*) != 4 || sizeof(PassThroughDirect) == 44, "the system's 32-bit layout");
static_assert(sizeof(void*) != 4 || offsetof(PassThroughWithSense, sense) == kSenseOffset);
static_assert(sizeof(DriverOpenRequest) == 8);

struct SystemVersion {
    bool nt = false;
    bool nt5 = false;
};

// When GetVersionExA fails both flags stay false, so hasPassThrough reports none and openDrive
// tries read access first.
SystemVersion systemVersion() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    SystemVersion v;
    if (GetVersionExA(&info)) {
        v.nt = info.dwPlatformId == VER_PLATFORM_WIN32_NT;
        v.nt5 = v.nt && info.dwMajorVersion >= 5;
    }
    return v;
}

// The helper driver, opened the first time a drive cannot be opened directly.
HANDLE helperDriver() {
    // call_once opens the driver at most once per process; a failed open is kept as
    // INVALID_HANDLE_VALUE and not retried.
    static std::once_flag once;
    static HANDLE driver = INVALID_HANDLE_VALUE;
    std::call_once(once, [] {
        driver = CreateFileA(kDriverDevice, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    });
    return driver;
}

class WindowsDrive final : public OpenDrive {
public:
    WindowsDrive(HANDLE handle, bool fromDriver) : handle_(handle), fromDriver_(fromDriver) {}
    // A handle that came from the helper driver is closed by handing it back to that driver, not
    // by CloseHandle.
    ~WindowsDrive() override {
        if (fromDriver_) {
            DWORD returned = 0;
            DeviceIoControl(helperDriver(), kDriverCloseHandle, &handle_, sizeof handle_, nullptr, 0, &returned,
                            nullptr);
        } else {
            CloseHandle(handle_);
        }
    }

    PassThroughResult passThrough(const ScsiCommand& command) override {
        PassThroughResult result;
        PassThroughWithSense request{};
        // length gives the header's size only, not the whole request with filler and sense.
        request.header.length = sizeof(PassThroughDirect);
        request.header.cdbLength = command.cdbLength;
        request.header.senseInfoLength = sizeof request.sense;
        switch (command.direction) {
            case DataDirection::In: request.header.dataIn = kDataIn; break;
            case DataDirection::Out: request.header.dataIn = kDataOut; break;
            case DataDirection::None: request.header.dataIn = kDataUnspecified; break;
        }
        // None sends 0 bytes, and a zero length leaves dataBuffer null.
        request.header.dataTransferLength = command.direction == DataDirection::None ? 0 : command.length;
        request.header.timeOutValue = command.timeoutSeconds;
        request.header.dataBuffer = request.header.dataTransferLength ? command.buffer : nullptr;
        request.header.senseInfoOffset = kSenseOffset;
        // Copies at most 16 CDB bytes, even when cdbLength claims more.
        std::memcpy(request.header.cdb, command.cdb, std::min<size_t>(command.cdbLength, sizeof request.header.cdb));
        DWORD returned = 0;
        // The same request serves as input and output, so the status, sense length and sense bytes
        // are read back from it.
        if (!DeviceIoControl(handle_, kPassThroughDirect, &request, sizeof request, &request, sizeof request,
                             &returned, nullptr)) {
            const DWORD error = GetLastError();
            // Errors of the call itself: kMediaChangedError becomes MediaChanged and an invalid
            // handle becomes InvalidHandle; anything else is Failed.
            result.status = error == kMediaChangedError     ? PassThroughStatus::MediaChanged
                            : error == ERROR_INVALID_HANDLE ? PassThroughStatus::InvalidHandle
                                                            : PassThroughStatus::Failed;
            return result;
        }
        result.scsiStatus = request.header.scsiStatus;
        // Clamped to the 32 sense bytes the request holds.
        result.senseLength = static_cast<uint8_t>(std::min<size_t>(request.header.senseInfoLength, sizeof request.sense));
        std::memcpy(result.sense.data(), request.sense, result.senseLength);
        // Only the SCSI status decides here; the sense data is passed on but not examined.
        result.status = request.header.scsiStatus == 0 ? PassThroughStatus::Done : PassThroughStatus::Failed;
        return result;
    }

    std::optional<ScsiAddress> address() override {
        ScsiAddressAnswer answer{};
        answer.length = sizeof answer;
        DWORD returned = 0;
        if (!DeviceIoControl(handle_, kGetScsiAddress, nullptr, 0, &answer, sizeof answer, &returned, nullptr))
            return std::nullopt;
        return ScsiAddress{answer.portNumber, answer.pathId, answer.targetId, answer.lun};
    }

private:
    HANDLE handle_;
    bool fromDriver_;
};

class WindowsAspiLibrary final : public AspiLibrary {
public:
    // GetProcAddress gives null for an export the library lacks, so either function may be null.
    explicit WindowsAspiLibrary(HMODULE module)
        : module_(module),
          supportInfo_(reinterpret_cast<SupportInfoFunction>(
              reinterpret_cast<void*>(GetProcAddress(module, "GetASPI32SupportInfo")))),
          sendCommand_(reinterpret_cast<SendCommandFunction>(
              reinterpret_cast<void*>(GetProcAddress(module, "SendASPI32Command")))) {}
    // Freeing the library makes both function pointers invalid, so they must not be used after
    // this object is gone.
    ~WindowsAspiLibrary() override { FreeLibrary(module_); }
    SupportInfoFunction supportInfo() const override { return supportInfo_; }
    SendCommandFunction sendCommand() const override { return sendCommand_; }

private:
    HMODULE module_;
    SupportInfoFunction supportInfo_;
    SendCommandFunction sendCommand_;
};

class WindowsDriveSystem final : public DriveSystem {
public:
    // Pass-through is offered only on the NT platform.
    bool hasPassThrough() override { return systemVersion().nt; }

    std::vector<DriveName> listDrives() override {
        std::vector<DriveName> drives;
        for (char letter = 'C'; letter <= 'Z'; ++letter) {
            char root[8];
            std::snprintf(root, sizeof root, "%c:\\", letter);
            if (GetDriveTypeA(root) != DRIVE_CDROM) continue;
            char device[16];
            std::snprintf(device, sizeof device, "\\\\.\\%c:", letter);
            // letterIndex counts from A, so D gives 3.
            drives.push_back({device, letter - 'A'});
        }
        return drives;
    }

    std::unique_ptr<OpenDrive> openDrive(const DriveName& drive) override {
        // Read and write access first on NT 5 and later, read access first before;
        // the other when the first is refused.
        const DWORD both = GENERIC_READ | GENERIC_WRITE;
        // On NT 5 or later: read and write, then read only; on earlier systems: read only, then
        // read and write.
        const DWORD first = systemVersion().nt5 ? both : GENERIC_READ;
        const DWORD second = first == both ? GENERIC_READ : both;
        for (DWORD access : {first, second}) {
            // Shares reading only, so another open that asks for write access is refused while
            // this handle lives.
            HANDLE h = CreateFileA(drive.device.c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            if (h != INVALID_HANDLE_VALUE) return std::make_unique<WindowsDrive>(h, false);
        }
        HANDLE driver = helperDriver();
        // The helper is asked only when both direct opens failed, it opened, and the drive has a
        // letter index.
        if (driver == INVALID_HANDLE_VALUE || drive.letterIndex < 0) return nullptr;
        // The driver is asked for the access that was tried first, with the drive's letter index.
        DriverOpenRequest request{first, static_cast<BYTE>(drive.letterIndex), {}};
        HANDLE opened = INVALID_HANDLE_VALUE;
        DWORD returned = 0;
        // The driver writes the new handle into opened; a failed call or an INVALID_HANDLE_VALUE
        // answer gives null.
        if (!DeviceIoControl(driver, kDriverOpenDrive, &request, sizeof request, &opened, sizeof opened, &returned,
                             nullptr) ||
            opened == INVALID_HANDLE_VALUE)
            return nullptr;
        // Marked as coming from the driver so the destructor closes it through the driver.
        return std::make_unique<WindowsDrive>(opened, true);
    }

    std::unique_ptr<AspiLibrary> loadAspiLibrary() override {
        // Loaded by name at run time; null when the library cannot be loaded.
        HMODULE module = LoadLibraryA("WNASPI32.DLL");
        if (!module) return nullptr;
        return std::make_unique<WindowsAspiLibrary>(module);
    }
};

}  // namespace

DriveSystem& systemDriveSystem() {
    // One instance for the process, built on the first call.
    static WindowsDriveSystem system;
    return system;
}

}  // namespace platform::cd

#endif  // _WIN32
