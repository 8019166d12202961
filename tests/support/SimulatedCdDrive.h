// A simulated CD drive at the SCSI pass-through level, installed in the platform
// layer in place of the system's drives. It plays a disc image of audio tracks
// (generated samples or a sector pattern) with an optional data track after the
// last one, answers the commands the CD layer sends, and can be told to refuse
// commands, report a media change or fail reads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/CdDrives.h"

namespace testsupport {

// One track of a simulated disc.
struct SimulatedTrack {
    uint32_t start = 0;     // first sector
    uint32_t sectors = 0;
    bool data = false;
    std::vector<uint8_t> bytes;  // audio bytes; empty: the sector pattern
};

class SimulatedDisc {
public:
    // A track of 16-bit stereo samples (interleaved), padded with silence to whole sectors.
    SimulatedDisc& audio(const std::vector<int16_t>& interleaved);
    // A track of `sectors` sectors holding the sector pattern.
    SimulatedDisc& pattern(uint32_t sectors);
    // A data track of `sectors` sectors, `gap` sectors after the end of the last track.
    SimulatedDisc& dataTrack(uint32_t sectors, uint32_t gap);

    const std::vector<SimulatedTrack>& tracks() const { return tracks_; }
    uint32_t leadOut() const;
    // The byte at `offset` of sector `sector`, as a track without samples holds it.
    static uint8_t patternByte(uint32_t sector, uint32_t offset);
    // Fills one 2352-byte sector; false beyond the disc.
    bool sector(uint32_t sector, uint8_t* into) const;

private:
    uint32_t next() const;
    std::vector<SimulatedTrack> tracks_;
};

// One command as the drive received it.
struct ReceivedCommand {
    std::vector<uint8_t> cdb;
    std::vector<uint8_t> dataOut;
    platform::cd::DataDirection direction = platform::cd::DataDirection::None;
    uint32_t length = 0;
    uint32_t timeoutSeconds = 0;
    bool accepted = false;
};

class SimulatedCdDrive {
public:
    SimulatedCdDrive(std::string device, int letterIndex, platform::cd::ScsiAddress address, SimulatedDisc disc);

    // Commands for which `rule` says true fail with a check condition.
    void refuse(std::function<bool(const std::vector<uint8_t>& cdb)> rule);
    void refuseOpcode(uint8_t opcode);
    // The next command reports that the medium changed.
    void reportMediaChangeOnce();
    // The next `count` read commands fail with a medium error.
    void failReads(int count);
    // Vendor read 0xD4 works only after an empty mode header was selected.
    void requireEmptyModeSelectBeforeD4();
    // The drive cannot be opened.
    void refuseOpen();

    std::vector<ReceivedCommand> commands() const;
    void clearCommands();
    int opens() const;
    uint32_t blockLength() const;

    const platform::cd::DriveName& name() const { return name_; }
    const platform::cd::ScsiAddress& address() const { return address_; }
    const SimulatedDisc& disc() const { return disc_; }

    bool openable() const;
    void noteOpen();
    platform::cd::PassThroughResult execute(const platform::cd::ScsiCommand& command);

private:
    bool respond(const std::vector<uint8_t>& cdb, const platform::cd::ScsiCommand& command);
    bool readToc(const std::vector<uint8_t>& cdb, const platform::cd::ScsiCommand& command) const;
    bool readSectors(uint32_t first, uint32_t count, const platform::cd::ScsiCommand& command) const;
    bool modeSelect(const platform::cd::ScsiCommand& command);

    platform::cd::DriveName name_;
    platform::cd::ScsiAddress address_;
    SimulatedDisc disc_;
    mutable std::mutex mutex_;
    std::vector<std::function<bool(const std::vector<uint8_t>&)>> refusals_;
    std::vector<ReceivedCommand> log_;
    bool mediaChangePending_ = false;
    int readFailures_ = 0;
    bool d4NeedsModeSelect_ = false;
    bool d4Unlocked_ = false;
    bool openRefused_ = false;
    int opens_ = 0;
    uint32_t blockLength_ = 2048;
};

// A set of simulated drives as the platform layer's drive system.
class SimulatedDriveSystem final : public platform::cd::DriveSystem {
public:
    std::shared_ptr<SimulatedCdDrive> add(std::string device, int letterIndex, platform::cd::ScsiAddress address,
                                          SimulatedDisc disc);
    bool hasPassThrough() override { return true; }
    std::vector<platform::cd::DriveName> listDrives() override;
    std::unique_ptr<platform::cd::OpenDrive> openDrive(const platform::cd::DriveName& drive) override;
    std::unique_ptr<platform::cd::AspiLibrary> loadAspiLibrary() override { return nullptr; }

private:
    std::vector<std::shared_ptr<SimulatedCdDrive>> drives_;
};

// For the life of the object the CD layer sees the given drives, and its shared
// objects carry names of their own (runs side by side never meet).
class SimulatedCdScope {
public:
    explicit SimulatedCdScope(std::shared_ptr<SimulatedDriveSystem> system, const std::string& prefix = "");
    ~SimulatedCdScope();
    SimulatedCdScope(const SimulatedCdScope&) = delete;
    SimulatedCdScope& operator=(const SimulatedCdScope&) = delete;
    const std::string& prefix() const { return prefix_; }

private:
    std::string prefix_;
};

// A name prefix for shared objects that no other test run uses.
std::string uniqueObjectPrefix();

// A track reference file ("CDDA" RIFF) for `track`, its format chunk `formatBytes` long.
std::string trackReference(uint16_t track, uint32_t formatBytes = 24);

}  // namespace testsupport
