// CD drives on Linux: the kernel's SCSI CD-ROM devices (/dev/srN), driven with the
// SG_IO pass-through. There is no ASPI library here.
#include "platform/CdDrives.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform::cd {

namespace {

// Block-device major number of SCSI CD-ROM drives.
constexpr unsigned kCdRomMajor = 11;
// Asks a SCSI device for its address, packed as host, channel, id and LUN bytes.
constexpr unsigned long kGetIdLun = 0x5382;
// Values compared in passThrough: a check-condition SCSI status makes it read the sense data, and
// a unit-attention key with this additional sense code gives MediaChanged instead of Failed.
constexpr uint8_t kCheckCondition = 0x02;
constexpr uint8_t kUnitAttention = 0x06;
constexpr uint8_t kMediumMayHaveChanged = 0x28;
// Drives take letters from D on, as the first CD drive usually does elsewhere.
constexpr int kFirstDriveLetter = 3;

// Filled by the kGetIdLun ioctl; address() reads only packedAddress.
struct IdLun {
    uint32_t packedAddress;
    uint32_t hostUniqueId;
};

// A block device whose major number is kCdRomMajor; listDrives checks the path, and openDrive
// checks the open descriptor again.
bool isCdRomDevice(const struct stat& st) { return S_ISBLK(st.st_mode) && major(st.st_rdev) == kCdRomMajor; }

// The number N of a name "srN", or -1.
int driveNumber(const char* name) {
    // Names that are not "sr" plus at least one more character give -1, so "sr" alone and "sda"
    // are skipped.
    if (std::strncmp(name, "sr", 2) != 0 || name[2] == '\0') return -1;
    int n = 0;
    for (const char* p = name + 2; *p; ++p) {
        // Any non-digit, as in "sr0p1", gives -1; stopping once n passes 100000 keeps the next
        // multiply far from int overflow.
        if (*p < '0' || *p > '9' || n > 100000) return -1;
        n = n * 10 + (*p - '0');
    }
    return n;
}

// Sense key and additional sense code, from fixed or descriptor format sense data.
void senseCodes(const uint8_t* sense, size_t length, uint8_t& key, uint8_t& code) {
    key = 0;
    code = 0;
    // Too short to hold a sense key: both stay 0, which passThrough treats as a plain failure.
    if (length < 3) return;
    const uint8_t format = sense[0] & 0x7F;
    // The top bit is masked off; descriptor formats keep the key in byte 1 and the code in byte 2,
    // fixed formats keep the key in byte 2 and the code in byte 12, which is read only when the
    // data reaches it. Any other format leaves both 0.
    if (format == 0x72 || format == 0x73) {
        key = sense[1] & 0x0F;
        code = sense[2];
    } else if (format == 0x70 || format == 0x71) {
        key = sense[2] & 0x0F;
        if (length > 12) code = sense[12];
    }
}

class LinuxDrive final : public OpenDrive {
public:
    explicit LinuxDrive(int fd) : fd_(fd) {}
    ~LinuxDrive() override { close(fd_); }

    PassThroughResult passThrough(const ScsiCommand& command) override {
        PassThroughResult result;
        sg_io_hdr_t io{};
        io.interface_id = 'S';
        switch (command.direction) {
            case DataDirection::In: io.dxfer_direction = SG_DXFER_FROM_DEV; break;
            case DataDirection::Out: io.dxfer_direction = SG_DXFER_TO_DEV; break;
            case DataDirection::None: io.dxfer_direction = SG_DXFER_NONE; break;
        }
        // A zero length also means no transfer, so the kernel gets no buffer even when the
        // direction is In or Out.
        if (command.direction == DataDirection::None || command.length == 0) io.dxfer_direction = SG_DXFER_NONE;
        io.cmd_len = command.cdbLength;
        io.cmdp = const_cast<uint8_t*>(command.cdb);
        io.dxfer_len = io.dxfer_direction == SG_DXFER_NONE ? 0 : command.length;
        io.dxferp = io.dxfer_len ? command.buffer : nullptr;
        // The kernel writes at most result.sense.size() sense bytes straight into the result;
        // sb_len_wr later tells how many it wrote.
        io.mx_sb_len = static_cast<unsigned char>(result.sense.size());
        io.sbp = result.sense.data();
        // The command's timeout is in seconds and SG_IO takes milliseconds: 30 becomes 30000.
        io.timeout = command.timeoutSeconds * 1000;
        // The ioctl failing means the command never ran; a descriptor or device that is gone is
        // reported as InvalidHandle, apart from other errors.
        if (ioctl(fd_, SG_IO, &io) != 0) {
            result.status = (errno == EBADF || errno == ENODEV || errno == ENXIO) ? PassThroughStatus::InvalidHandle
                                                                                 : PassThroughStatus::Failed;
            return result;
        }
        result.scsiStatus = io.status;
        result.senseLength = io.sb_len_wr;
        // Done needs all three: no problem flagged in info, SCSI status 0 and host status 0.
        if ((io.info & SG_INFO_OK_MASK) == SG_INFO_OK && io.status == 0 && io.host_status == 0) {
            result.status = PassThroughStatus::Done;
            return result;
        }
        uint8_t key = 0, code = 0;
        // Sense data is parsed only on check condition; otherwise key and code stay 0 and the
        // result is Failed.
        if (io.status == kCheckCondition) senseCodes(result.sense.data(), result.senseLength, key, code);
        result.status = (key == kUnitAttention && code == kMediumMayHaveChanged) ? PassThroughStatus::MediaChanged
                                                                                 : PassThroughStatus::Failed;
        return result;
    }

    std::optional<ScsiAddress> address() override {
        IdLun idLun{};
        if (ioctl(fd_, kGetIdLun, &idLun) != 0) return std::nullopt;
        ScsiAddress a;
        // From low byte to high: target, LUN, path, port.
        a.target = static_cast<uint8_t>(idLun.packedAddress & 0xFF);
        a.lun = static_cast<uint8_t>((idLun.packedAddress >> 8) & 0xFF);
        a.path = static_cast<uint8_t>((idLun.packedAddress >> 16) & 0xFF);
        a.port = static_cast<uint8_t>((idLun.packedAddress >> 24) & 0xFF);
        return a;
    }

private:
    int fd_;
};

class LinuxDriveSystem final : public DriveSystem {
public:
    bool hasPassThrough() override { return true; }

    std::vector<DriveName> listDrives() override {
        std::vector<std::pair<int, std::string>> found;
        if (DIR* dir = opendir("/dev")) {
            while (dirent* entry = readdir(dir)) {
                const int n = driveNumber(entry->d_name);
                if (n < 0) continue;
                const std::string path = std::string("/dev/") + entry->d_name;
                struct stat st{};
                if (stat(path.c_str(), &st) == 0 && isCdRomDevice(st)) found.emplace_back(n, path);
            }
            closedir(dir);
        }
        // Sorting the pairs by number puts sr2 before sr10, which ordering by name would not.
        std::sort(found.begin(), found.end());
        std::vector<DriveName> drives;
        for (const auto& [n, path] : found) {
            const int letter = kFirstDriveLetter + n;
            // Letter index 3 plus N: sr0 gets 3, sr22 gets 25, and sr23 and beyond get -1, meaning
            // no letter.
            drives.push_back({path, letter <= 25 ? letter : -1});
        }
        return drives;
    }

    std::unique_ptr<OpenDrive> openDrive(const DriveName& drive) override {
        // Read and write first (mode pages need it), read only when that is refused;
        // non-blocking, so an empty drive opens and its tray is not locked.
        int fd = open(drive.device.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) fd = open(drive.device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return nullptr;
        struct stat st{};
        // The descriptor is checked again because the name may point at something other than what
        // listDrives saw.
        if (fstat(fd, &st) != 0 || !isCdRomDevice(st)) {
            close(fd);
            return nullptr;
        }
        return std::make_unique<LinuxDrive>(fd);
    }

    // This system has no ASPI library, so the result is always null.
    std::unique_ptr<AspiLibrary> loadAspiLibrary() override { return nullptr; }
};

}  // namespace

DriveSystem& systemDriveSystem() {
    // One instance for the process, built on the first call.
    static LinuxDriveSystem system;
    return system;
}

}  // namespace platform::cd
