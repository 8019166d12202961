// What the CD layer asks of the operating system about drives: which CD drives there
// are, opening one, passing a SCSI command through to it, its SCSI address, and the
// system's own ASPI library. Tests install a drive system of their own in its place.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::cd {

enum class DataDirection { None, In, Out };

// One command for a drive: the command bytes, where the data goes, and how long the
// drive may take.
struct ScsiCommand {
    const uint8_t* cdb = nullptr;
    uint8_t cdbLength = 0;
    DataDirection direction = DataDirection::None;
    uint8_t* buffer = nullptr;
    uint32_t length = 0;
    uint32_t timeoutSeconds = 5;
};

enum class PassThroughStatus {
    Done,            // the command completed with good status
    Failed,          // the system or the drive refused it
    MediaChanged,    // the system reports that the medium changed since the last command
    InvalidHandle,   // the open drive is no longer usable
};

struct PassThroughResult {
    PassThroughStatus status = PassThroughStatus::Failed;
    uint8_t scsiStatus = 0;
    std::array<uint8_t, 32> sense{};
    uint8_t senseLength = 0;
};

// Where the system places a drive: its port (host adapter), bus, target and LUN.
struct ScsiAddress {
    uint8_t port = 0;
    uint8_t path = 0;
    uint8_t target = 0;
    uint8_t lun = 0;
};

// A CD drive as the system lists it; letterIndex is 0 for A, -1 when it has none.
struct DriveName {
    std::string device;
    int letterIndex = -1;
};

// A drive opened for SCSI pass-through; destroying it closes the drive.
class OpenDrive {
public:
    virtual ~OpenDrive() = default;
    virtual PassThroughResult passThrough(const ScsiCommand& command) = 0;
    virtual std::optional<ScsiAddress> address() = 0;
};

// The entry points of the system's ASPI library; unloaded when destroyed.
class AspiLibrary {
public:
    using SupportInfoFunction = uint32_t (*)();
    using SendCommandFunction = uint32_t (*)(void* request);
    virtual ~AspiLibrary() = default;
    // Null when the library lacks that entry point.
    virtual SupportInfoFunction supportInfo() const = 0;
    virtual SendCommandFunction sendCommand() const = 0;
};

class DriveSystem {
public:
    virtual ~DriveSystem() = default;
    // True when drives can be opened and given SCSI commands directly (the NT family
    // of Windows; always on Linux).
    virtual bool hasPassThrough() = 0;
    // The CD drives, in the system's order.
    virtual std::vector<DriveName> listDrives() = 0;
    // Opens a listed drive for pass-through; null when it cannot be opened.
    virtual std::unique_ptr<OpenDrive> openDrive(const DriveName& drive) = 0;
    // The system's ASPI library, loaded now; null when there is none.
    virtual std::unique_ptr<AspiLibrary> loadAspiLibrary() = 0;
};

// The operating system's drives.
DriveSystem& systemDriveSystem();

namespace detail {
inline std::shared_ptr<DriveSystem>& installedDriveSystem() {
    static std::shared_ptr<DriveSystem> installed;
    return installed;
}
}  // namespace detail

// The drive system in use: the installed one, else the operating system's.
inline std::shared_ptr<DriveSystem> driveSystem() {
    const auto& installed = detail::installedDriveSystem();
    if (installed) return installed;
    // The system's lives as long as the program: shared without ownership.
    return std::shared_ptr<DriveSystem>(std::shared_ptr<void>(), &systemDriveSystem());
}

// Puts a drive system in place of the operating system's (null restores it). For
// tests, which drive a simulated disc this way; not thread-safe against CD use.
inline void installDriveSystem(std::shared_ptr<DriveSystem> system) {
    detail::installedDriveSystem() = std::move(system);
}

}  // namespace platform::cd
