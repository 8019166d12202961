/*
 * Finds an audio-CD track by number and an optional device path, and writes a small reference file
 * for it into a per-user private temporary folder, returning that file's path. On POSIX it reads
 * the drive list and table of contents through the CD layer. It matches the device to a drive by
 * canonical path and drive letter, and hashes the table so each disc gets its own folder. The
 * letter folder tells the engine which drive to read, so each folder below the temporary base must
 * be private before the file is written. On Windows it always fails with a hint instead.
 */
#include "tools/CdCommand.h"

#include <array>
#include <cstdio>
#include <vector>

#include "audio/cd/CdErrors.h"
#include "audio/cd/CdLayer.h"
#include "audio/cd/DriveChoice.h"
#include "audio/cd/ScsiCommands.h"
#include "audio/cd/TableOfContents.h"
#include "platform/CdDrives.h"
#include "tools/CdTrackReference.h"

#ifndef _WIN32
#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/PrivateFolder.h"
#endif

namespace tool {

#ifdef _WIN32

std::optional<std::string> prepareCdTrack(int, const std::string&, std::string& error, std::string&) {
    error = "on Windows, analyse the track files of the disc itself, e.g. D:\\Track01.cda";
    return std::nullopt;
}

#else

namespace {

// Resolves links and relative parts so two spellings of one device compare equal, such as a link
// to the drive node and the node itself; when realpath fails, the path is kept as given.
std::string canonical(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// The system's name of the drive with that letter, for messages.
std::string deviceOfLetter(int letterIndex) {
    for (const auto& d : platform::cd::systemDriveSystem().listDrives())
        if (d.letterIndex == letterIndex) return d.device;
    // Fallback when no listed drive carries that letter, which includes any negative letter index.
    return "the CD drive";
}

// A folder only this user can enter, made when missing.
bool privateFolder(const std::string& path) {
    // An existing entry is accepted through EEXIST and then checked. lstat does not follow a link,
    // so a link in the folder's place fails the directory test, as does a folder owned by another
    // user or open to group or others.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st{};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

}  // namespace

std::optional<std::string> prepareCdTrack(int track, const std::string& device, std::string& error,
                                          std::string& note) {
    using namespace kalderin;
    cd::CdLayerUser user;
    // Without a started layer the list stays empty, and the error below is then chosen from the
    // layer's last error code.
    const cd::DriveList drives = user.started() ? cd::CdLayer::process().driveList() : cd::DriveList{};
    if (drives.empty()) {
        error = cd::lastError() == cd::kNoLayer || cd::lastError() == cd::kNoCdRomDevice
                    ? "no CD drive found"
                    : "the CD drives cannot be used (error " + std::to_string(cd::lastError()) + ")";
        return std::nullopt;
    }
    int index = 0;
    if (!device.empty()) {
        const std::string wanted = canonical(device);
        int letter = -1;
        for (const auto& d : platform::cd::systemDriveSystem().listDrives())
            if (canonical(d.device) == wanted) letter = d.letterIndex;
        index = -1;
        for (size_t i = 0; letter >= 0 && i < drives.size(); ++i)
            if (drives[i].letterIndex == letter) index = static_cast<int>(i);
        if (index < 0) {
            error = device + " is not a CD drive that can be read";
            return std::nullopt;
        }
    }
    const cd::DriveListEntry& drive = drives[static_cast<size_t>(index)];
    const std::string name = device.empty() ? deviceOfLetter(drive.letterIndex) : device;

    std::array<uint8_t, cd::kTocBytes> tocBytes{};
    bool msf = false;
    // msf is passed by reference for readToc to report the address format, which is then handed to
    // the parser.
    if (cd::CdLayer::process().readToc(drive.slot, tocBytes.data(), msf) != 0) {
        error = "cannot read the table of contents of the disc in " + name + " (is there an audio CD?)";
        return std::nullopt;
    }
    const auto toc = cd::parseTableOfContents(tocBytes.data(), tocBytes.size(), msf);
    // A parsed table without an extent means the track lies outside its first-to-last range, which
    // the message reports.
    const auto extent = toc ? cd::trackExtent(*toc, track) : std::nullopt;
    if (!extent) {
        error = toc ? "the disc in " + name + " has tracks " + std::to_string(toc->firstTrack) + " to " +
                          std::to_string(toc->lastTrack)
                    : "the disc in " + name + " has no usable table of contents";
        return std::nullopt;
    }
    std::vector<TocPoint> points;
    for (const auto& e : toc->entries) points.push_back({e.track, e.control, e.sector});
    CdTrackInfo info{track, discIdentity(toc->firstTrack, toc->lastTrack, points), extent->start, extent->sectors};

    // The engine finds the drive by the letter folder; without one it reads the first drive.
    if (drive.letterIndex < 0 && index != 0) {
        error = name + " has no drive letter, so only the first CD drive can be read";
        return std::nullopt;
    }
    const auto base = platform::posix::privateFolderIn(platform::posix::temporaryFolderCandidates(),
                                                       "kalderin-cd-" + std::to_string(geteuid()));
    if (!base) {
        error = "no private temporary folder for the track reference";
        return std::nullopt;
    }
    const std::string path = trackReferencePath(*base, info.discId, drive.letterIndex, track);
    // Every folder on the way is private: the file decides which drive the engine reads.
    for (size_t slash = path.find('/', base->size() + 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        if (!privateFolder(path.substr(0, slash))) {
            error = "cannot use the folder " + path.substr(0, slash);
            return std::nullopt;
        }
    }
    std::FILE* out = std::fopen(path.c_str(), "wb");
    const std::string bytes = trackReferenceBytes(info);
    const bool written = out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // A failed close counts as a failed write even when fwrite reported every byte.
    if (out && std::fclose(out) != 0) error = "cannot write " + path;
    if (!written || !error.empty()) {
        error = "cannot write " + path;
        return std::nullopt;
    }
    char text[160];
    // 75 sectors make one second of CD audio, so 16,000 sectors give 213 seconds, shown as 3:33.
    const uint32_t seconds = extent->sectors / 75;
    std::snprintf(text, sizeof text, "track %d of the disc in %s, %u:%02u", track, name.c_str(), seconds / 60,
                  seconds % 60);
    note = text;
    return path;
}

#endif

}  // namespace tool
