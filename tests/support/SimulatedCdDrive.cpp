/*
 * Simulates CD drives at the level of raw SCSI commands. A SimulatedDisc is built track by track,
 * each placed after the previous one, and serves 2352-byte sectors from stored audio, from a
 * formula, or as silence in gaps. SimulatedCdDrive logs each command and answers from the disc,
 * while switches set by the test (refusals, one media change, failing reads, a required mode
 * select) change the answer; its state is read and written only under one mutex.
 * SimulatedDriveSystem hands drives out by device name, and SimulatedCdScope installs such a
 * system with its own named-object prefix for its lifetime.
 */
#include "tests/support/SimulatedCdDrive.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "audio/cd/CdLayer.h"
#include "platform/NamedObjects.h"
#include "platform/Platform.h"

namespace testsupport {

namespace {

// One raw audio sector holds 588 stereo frames of two 16-bit samples: 588 × 4 = 2352 bytes.
constexpr uint32_t kSectorBytes = 2352;
constexpr uint32_t kFramesPerSector = 588;
// SCSI CHECK CONDITION status, always sent together with sense data.
constexpr uint8_t kCheckCondition = 0x02;

// Big-endian CDB fields; callers check the CDB length before these index into it.
uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}

uint32_t be16(const std::vector<uint8_t>& b, size_t at) { return (uint32_t{b[at]} << 8) | b[at + 1]; }

// MSF counts 75 frames per second and 60 seconds per minute from a 150-frame offset: sector 0 →
// 00:02:00, sector 4350 → 4500 frames → 01:00:00. Otherwise the sector number is written
// big-endian.
void putAddress(uint8_t* p, uint32_t sector, bool msf) {
    if (msf) {
        const uint32_t frames = sector + 150;
        p[0] = 0;
        p[1] = static_cast<uint8_t>(frames / (60 * 75));
        p[2] = static_cast<uint8_t>((frames / 75) % 60);
        p[3] = static_cast<uint8_t>(frames % 75);
    } else {
        p[0] = static_cast<uint8_t>(sector >> 24);
        p[1] = static_cast<uint8_t>(sector >> 16);
        p[2] = static_cast<uint8_t>(sector >> 8);
        p[3] = static_cast<uint8_t>(sector);
    }
}

// The opcodes that an injected read failure applies to.
bool isRead(uint8_t opcode) { return opcode == 0xBE || opcode == 0x28 || opcode == 0xD8 || opcode == 0xD4; }

// Sense data of a refused command: fixed format with the given key and code.
platform::cd::PassThroughResult checkCondition(uint8_t key, uint8_t code) {
    platform::cd::PassThroughResult r;
    r.status = platform::cd::PassThroughStatus::Failed;
    r.scsiStatus = kCheckCondition;
    // Fixed-format sense: 0x70 in byte 0, key in byte 2, 10 more bytes after byte 7, code in byte
    // 12, 18 bytes in all.
    r.sense[0] = 0x70;
    r.sense[2] = key;
    r.sense[7] = 10;
    r.sense[12] = code;
    r.senseLength = 18;
    return r;
}

// Forwards every command to the shared drive, and its shared_ptr keeps that drive alive while the
// handle is open.
class SimulatedOpenDrive final : public platform::cd::OpenDrive {
public:
    explicit SimulatedOpenDrive(std::shared_ptr<SimulatedCdDrive> drive) : drive_(std::move(drive)) {}
    platform::cd::PassThroughResult passThrough(const platform::cd::ScsiCommand& command) override {
        return drive_->execute(command);
    }
    std::optional<platform::cd::ScsiAddress> address() override { return drive_->address(); }

private:
    std::shared_ptr<SimulatedCdDrive> drive_;
};

}  // namespace

// Interleaved stereo samples are stored little-endian, with the last sector zero-padded: 1000
// samples → 500 frames → 1 sector, 2000 bytes of audio and 352 of zeros; an odd final sample is
// dropped.
SimulatedDisc& SimulatedDisc::audio(const std::vector<int16_t>& interleaved) {
    SimulatedTrack t;
    t.start = next();
    const size_t frames = interleaved.size() / 2;
    t.sectors = static_cast<uint32_t>((frames + kFramesPerSector - 1) / kFramesPerSector);
    t.bytes.assign(size_t{t.sectors} * kSectorBytes, 0);
    for (size_t i = 0; i < frames * 2; ++i) {
        const uint16_t v = static_cast<uint16_t>(interleaved[i]);
        t.bytes[2 * i] = static_cast<uint8_t>(v & 0xFF);
        t.bytes[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    tracks_.push_back(std::move(t));
    return *this;
}

// No bytes are stored: sector() computes each one with patternByte, so large tracks cost no
// memory.
SimulatedDisc& SimulatedDisc::pattern(uint32_t sectors) {
    SimulatedTrack t;
    t.start = next();
    t.sectors = sectors;
    tracks_.push_back(std::move(t));
    return *this;
}

// The gap sectors belong to no track; sector() serves them as silence because they lie before the
// lead-out.
SimulatedDisc& SimulatedDisc::dataTrack(uint32_t sectors, uint32_t gap) {
    SimulatedTrack t;
    t.start = next() + gap;
    t.sectors = sectors;
    t.data = true;
    tracks_.push_back(std::move(t));
    return *this;
}

// First free sector, 0 on an empty disc; tracks are only ever appended, so the last one ends
// furthest out.
uint32_t SimulatedDisc::next() const { return tracks_.empty() ? 0 : tracks_.back().start + tracks_.back().sectors; }

uint32_t SimulatedDisc::leadOut() const { return next(); }

// Depends on both sector and offset, so a shifted or misplaced sector shows: sector 0 offset 0 →
// 1; sector 256 offset 0 → (7936 + 1 + 1) & 0xFF = 2.
uint8_t SimulatedDisc::patternByte(uint32_t sector, uint32_t offset) {
    return static_cast<uint8_t>((sector * 31u + offset * 7u + (sector >> 8) + 1u) & 0xFF);
}

// into must hold 2352 bytes; false only at or past the lead-out, which readSectors turns into a
// refused command.
bool SimulatedDisc::sector(uint32_t sector, uint8_t* into) const {
    for (const SimulatedTrack& t : tracks_) {
        if (sector < t.start || sector >= t.start + t.sectors) continue;
        if (!t.bytes.empty()) {
            std::memcpy(into, t.bytes.data() + size_t{sector - t.start} * kSectorBytes, kSectorBytes);
        } else {
            for (uint32_t i = 0; i < kSectorBytes; ++i) into[i] = patternByte(sector, i);
        }
        return true;
    }
    // Sectors in a gap between sessions read as silence; beyond the lead-out nothing does.
    if (sector < leadOut()) {
        std::memset(into, 0, kSectorBytes);
        return true;
    }
    return false;
}

SimulatedCdDrive::SimulatedCdDrive(std::string device, int letterIndex, platform::cd::ScsiAddress address,
                                   SimulatedDisc disc)
    : name_{std::move(device), letterIndex}, address_(address), disc_(std::move(disc)) {}

void SimulatedCdDrive::refuse(std::function<bool(const std::vector<uint8_t>&)> rule) {
    std::lock_guard<std::mutex> lock(mutex_);
    refusals_.push_back(std::move(rule));
}

void SimulatedCdDrive::refuseOpcode(uint8_t opcode) {
    refuse([opcode](const std::vector<uint8_t>& cdb) { return cdb[0] == opcode; });
}

// Only the next command, of any kind, sees the media change.
void SimulatedCdDrive::reportMediaChangeOnce() {
    std::lock_guard<std::mutex> lock(mutex_);
    mediaChangePending_ = true;
}

// The next count reads no rule refuses fail with a medium error; after that, reads succeed again.
void SimulatedCdDrive::failReads(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    readFailures_ = count;
}

void SimulatedCdDrive::requireEmptyModeSelectBeforeD4() {
    std::lock_guard<std::mutex> lock(mutex_);
    d4NeedsModeSelect_ = true;
}

void SimulatedCdDrive::refuseOpen() {
    std::lock_guard<std::mutex> lock(mutex_);
    openRefused_ = true;
}

std::vector<ReceivedCommand> SimulatedCdDrive::commands() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

void SimulatedCdDrive::clearCommands() {
    std::lock_guard<std::mutex> lock(mutex_);
    log_.clear();
}

int SimulatedCdDrive::opens() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return opens_;
}

uint32_t SimulatedCdDrive::blockLength() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return blockLength_;
}

bool SimulatedCdDrive::openable() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !openRefused_;
}

void SimulatedCdDrive::noteOpen() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++opens_;
}

// Every command is logged; a pending media change answers the first command before any rule, an
// injected failure is used up only by a read no rule refuses, and only then is the command
// answered.
platform::cd::PassThroughResult SimulatedCdDrive::execute(const platform::cd::ScsiCommand& command) {
    std::lock_guard<std::mutex> lock(mutex_);
    ReceivedCommand received;
    received.cdb.assign(command.cdb, command.cdb + command.cdbLength);
    received.direction = command.direction;
    received.length = command.length;
    received.timeoutSeconds = command.timeoutSeconds;
    // Data sent to the drive is kept, so tests can inspect what a MODE SELECT carried.
    if (command.direction == platform::cd::DataDirection::Out && command.buffer)
        received.dataOut.assign(command.buffer, command.buffer + command.length);
    // An empty CDB is padded to one zero byte so that cdb[0] is always readable.
    received.cdb.resize(std::max<size_t>(received.cdb.size(), 1));
    const std::vector<uint8_t> cdb = received.cdb;

    platform::cd::PassThroughResult result;
    if (mediaChangePending_) {
        mediaChangePending_ = false;
        log_.push_back(received);
        result = checkCondition(0x06, 0x28);
        // Sense key 6 with code 0x28, returned with the MediaChanged status instead of Failed.
        result.status = platform::cd::PassThroughStatus::MediaChanged;
        return result;
    }
    bool refused = std::any_of(refusals_.begin(), refusals_.end(), [&](const auto& rule) { return rule(cdb); });
    if (!refused && isRead(cdb[0]) && readFailures_ > 0) {
        --readFailures_;
        log_.push_back(received);
        return checkCondition(0x03, 0x11);  // medium error: unrecovered read error
    }
    // respond runs only when no rule refused, so a refused command never changes the block length
    // or the D4 unlock.
    const bool accepted = !refused && respond(cdb, command);
    received.accepted = accepted;
    log_.push_back(std::move(received));
    if (!accepted) return checkCondition(0x05, 0x24);  // illegal request: invalid field in command
    result.status = platform::cd::PassThroughStatus::Done;
    return result;
}

// Each case checks direction and CDB length before reading fields; false becomes an
// illegal-request answer in execute.
bool SimulatedCdDrive::respond(const std::vector<uint8_t>& cdb, const platform::cd::ScsiCommand& command) {
    const bool wantsData = command.direction == platform::cd::DataDirection::In;
    switch (cdb[0]) {
        case 0x12: {  // INQUIRY
            if (!wantsData || cdb.size() < 6) return false;
            uint8_t data[36] = {};
            data[0] = 5;     // CD-ROM
            data[1] = 0x80;  // removable
            data[4] = 31;
            std::memcpy(data + 8, "TESTLAB ", 8);
            std::memcpy(data + 16, "SIMULATED DRIVE ", 16);
            std::memcpy(data + 32, "1.00", 4);
            // Copies no more than the buffer, the allocation length in byte 4, or the 36 bytes
            // built.
            std::memcpy(command.buffer, data, std::min<uint32_t>({command.length, cdb[4], 36u}));
            return true;
        }
        case 0x43:  // READ TOC
            return wantsData && cdb.size() >= 10 && readToc(cdb, command);
        case 0xBE:  // READ CD
            // The transfer length is 24 bits from bytes 6 to 8; only two values of byte 9 are
            // accepted.
            if (!wantsData || cdb.size() < 12 || (cdb[9] != 0x10 && cdb[9] != 0xF0)) return false;
            return readSectors(be32(cdb, 2), (uint32_t{cdb[6]} << 16) | be16(cdb, 7), command);
        case 0x28:  // READ (10): audio sectors only once blocks are 2352 bytes
            if (!wantsData || cdb.size() < 10 || blockLength_ != kSectorBytes) return false;
            return readSectors(be32(cdb, 2), be16(cdb, 7), command);
        case 0xD8:
            if (!wantsData || cdb.size() < 12) return false;
            return readSectors(be32(cdb, 2), be32(cdb, 6), command);
        case 0xD4:
            // Refused until an all-zero mode select has unlocked it, but only on drives set up to
            // require that.
            if (!wantsData || cdb.size() < 10 || (d4NeedsModeSelect_ && !d4Unlocked_)) return false;
            return readSectors(be32(cdb, 2), be16(cdb, 7), command);
        case 0x15:  // MODE SELECT (6)
            return cdb.size() >= 6 && modeSelect(command);
        case 0x4B:  // PAUSE/RESUME
            // Accepted, with no effect on the drive.
            return cdb.size() >= 10;
        default:
            return false;
    }
}

// A 4-byte header, then one 8-byte entry per track plus the lead-out entry (track 0xAA): two
// tracks give 4 + 24 = 28 bytes, a length field of 26 since it leaves out its own two bytes, and
// tracks 1 to 2.
bool SimulatedCdDrive::readToc(const std::vector<uint8_t>& cdb, const platform::cd::ScsiCommand& command) const {
    const bool msf = cdb[1] & 0x02;
    const auto& tracks = disc_.tracks();
    if (tracks.empty()) return false;
    std::vector<uint8_t> data(4);
    for (size_t i = 0; i <= tracks.size(); ++i) {
        uint8_t entry[8] = {};
        const bool leadOut = i == tracks.size();
        entry[1] = static_cast<uint8_t>(0x10 | (!leadOut && tracks[i].data ? 0x04 : 0x00));
        entry[2] = leadOut ? 0xAA : static_cast<uint8_t>(i + 1);
        putAddress(entry + 4, leadOut ? disc_.leadOut() : tracks[i].start, msf);
        data.insert(data.end(), entry, entry + 8);
    }
    const size_t dataLength = data.size() - 2;
    data[0] = static_cast<uint8_t>(dataLength >> 8);
    data[1] = static_cast<uint8_t>(dataLength);
    data[2] = 1;
    data[3] = static_cast<uint8_t>(tracks.size());
    // The copy is cut to the buffer and the allocation length in bytes 7–8, while the header still
    // gives the full length.
    const size_t n = std::min<size_t>({data.size(), command.length, be16(cdb, 7)});
    std::memcpy(command.buffer, data.data(), n);
    return true;
}

bool SimulatedCdDrive::readSectors(uint32_t first, uint32_t count, const platform::cd::ScsiCommand& command) const {
    // Zero sectors, or a buffer smaller than count × 2352, is refused; the 64-bit product cannot
    // wrap for large counts.
    if (count == 0 || uint64_t{count} * kSectorBytes > command.length) return false;
    for (uint32_t i = 0; i < count; ++i)
        if (!disc_.sector(first + i, command.buffer + size_t{i} * kSectorBytes)) return false;
    return true;
}

// Two parameter lists are understood: exactly 8 zero bytes unlock D4; otherwise a 4-byte header
// with block descriptor length 8, then the descriptor, whose bytes 9 to 11 set the block length
// (00 09 30 → 2352, which READ (10) needs).
bool SimulatedCdDrive::modeSelect(const platform::cd::ScsiCommand& command) {
    if (command.direction != platform::cd::DataDirection::Out || command.length < 4) return false;
    const std::vector<uint8_t> list(command.buffer, command.buffer + command.length);
    if (list.size() == 8 && std::all_of(list.begin(), list.end(), [](uint8_t b) { return b == 0; })) {
        d4Unlocked_ = true;
        return true;
    }
    // The length check above makes list[3] readable.
    if (list[3] != 8 || list.size() < 12) return false;
    blockLength_ = (uint32_t{list[9]} << 16) | (uint32_t{list[10]} << 8) | list[11];
    return true;
}

std::shared_ptr<SimulatedCdDrive> SimulatedDriveSystem::add(std::string device, int letterIndex,
                                                           platform::cd::ScsiAddress address, SimulatedDisc disc) {
    drives_.push_back(std::make_shared<SimulatedCdDrive>(std::move(device), letterIndex, address, std::move(disc)));
    return drives_.back();
}

std::vector<platform::cd::DriveName> SimulatedDriveSystem::listDrives() {
    std::vector<platform::cd::DriveName> names;
    for (const auto& d : drives_) names.push_back(d->name());
    return names;
}

// Drives are matched by device name only; an unknown device, or one set to refuse opening, gives
// nullptr, and only successful opens are counted.
std::unique_ptr<platform::cd::OpenDrive> SimulatedDriveSystem::openDrive(const platform::cd::DriveName& drive) {
    for (const auto& d : drives_) {
        if (d->name().device != drive.device) continue;
        if (!d->openable()) return nullptr;
        d->noteOpen();
        return std::make_unique<SimulatedOpenDrive>(d);
    }
    return nullptr;
}

// The process id plus a per-process counter keep the prefixes of different scopes and processes
// apart.
std::string uniqueObjectPrefix() {
    static std::atomic<int> counter{0};
    return "kalderin-test-" + std::to_string(platform::processId()) + "-" + std::to_string(++counter) + "-";
}

// An empty prefix asks for a fresh one; the constructor sets the prefix and installs the system
// before CdLayer forgets its pass-through drives, and the destructor repeats the forget and then
// undoes the two installs.
SimulatedCdScope::SimulatedCdScope(std::shared_ptr<SimulatedDriveSystem> system, const std::string& prefix)
    : prefix_(prefix.empty() ? uniqueObjectPrefix() : prefix) {
    platform::setNamedObjectPrefix(prefix_);
    platform::cd::installDriveSystem(std::move(system));
    kalderin::cd::CdLayer::process().forgetPassThroughDrives();
}

SimulatedCdScope::~SimulatedCdScope() {
    kalderin::cd::CdLayer::process().forgetPassThroughDrives();
    platform::cd::installDriveSystem(nullptr);
    platform::setNamedObjectPrefix("");
}

// Builds RIFF bytes: "RIFF", body size, "CDDA", then a "fmt " chunk whose first two 16-bit
// little-endian fields are 1 and the track, padded or cut to formatBytes, plus a pad byte when
// that size is odd. With formatBytes 4 the body is 16 bytes, 24 in all.
std::string trackReference(uint16_t track, uint32_t formatBytes) {
    auto le = [](uint32_t v, int bytes) {
        std::string s;
        for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        return s;
    };
    std::string format = le(1, 2) + le(track, 2);
    format.resize(formatBytes, '\0');
    std::string body = "CDDA" + std::string("fmt ") + le(formatBytes, 4) + format;
    if (formatBytes & 1) body.push_back('\0');
    return "RIFF" + le(static_cast<uint32_t>(body.size()), 4) + body;
}

}  // namespace testsupport
