// Windows implementation of the platform layer: the ANSI kernel file functions.
#include "platform/Platform.h"

#include <windows.h>

#include <io.h>
#include <vector>

namespace platform {

namespace {

// Asks a length-reporting ANSI call for its text: first into `first` bytes, then, when
// the system says it needs more, into exactly the size it reported.
template <typename Call>
std::optional<std::string> askForText(DWORD first, Call call) {
    std::vector<char> buffer(first);
    DWORD n = call(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n == 0) return std::nullopt;
    if (n >= buffer.size()) {
        buffer.assign(n, '\0');
        n = call(static_cast<DWORD>(buffer.size()), buffer.data());
        if (n == 0 || n >= buffer.size()) return std::nullopt;
    }
    return std::string(buffer.data(), n);
}

HANDLE openForSharedReading(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
}

// Only files on disk count: a pipe, console or device under the name is refused.
bool isDiskFile(HANDLE h) { return GetFileType(h) == FILE_TYPE_DISK; }

}  // namespace

std::optional<std::string> engineTemporaryDirectory() {
    // The per-user temporary path is private to the user on Windows: it is used as it is.
    auto dir = askForText(260, [](DWORD size, char* into) { return GetTempPathA(size, into); });
    if (!dir || dir->empty()) return std::nullopt;
    if (isPathSeparator(dir->back())) dir->pop_back();
    return dir;
}

std::optional<std::string> fullPathName(const std::string& path) {
    return askForText(261, [&](DWORD size, char* into) {
        return GetFullPathNameA(path.c_str(), size, into, nullptr);
    });
}

std::string currentDirectory() {
    return askForText(MAX_PATH, [](DWORD size, char* into) { return GetCurrentDirectoryA(size, into); })
        .value_or(std::string());
}

bool fileExists(const std::string& path) {
    // A directory search, as the engine's file names are checked: wildcards act as such.
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(path.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return false;
    FindClose(h);
    return true;
}

bool isPlainFile(const std::string& path) {
    if (path.empty()) return false;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool removeFile(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

bool replaceFile(const std::string& from, const std::string& to) {
    // Write-through: the rename is on disk before the call returns, so the old index
    // is only ever replaced by a complete new one.
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

std::optional<std::string> readWholeFile(const std::string& path) {
    HANDLE h = openForSharedReading(path);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    if (!isDiskFile(h)) {
        CloseHandle(h);
        return std::nullopt;
    }
    // The low 32 bits of the size, read in one call; what arrives is the content.
    const DWORD size = GetFileSize(h, nullptr);
    std::string data;
    if (size != INVALID_FILE_SIZE && size > 0) {
        data.resize(size);
        DWORD got = 0;
        if (!ReadFile(h, data.data(), size, &got, nullptr)) got = 0;
        data.resize(got);
    }
    CloseHandle(h);
    return data;
}

std::unique_ptr<ReadOnlyFile> ReadOnlyFile::open(const std::string& path) {
    HANDLE h = openForSharedReading(path);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    DWORD high = 0;
    const DWORD low = GetFileSize(h, &high);
    if (!isDiskFile(h) || (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR)) {
        CloseHandle(h);
        return nullptr;
    }
    const int64_t size = (static_cast<int64_t>(high) << 32) | low;
    return std::unique_ptr<ReadOnlyFile>(new ReadOnlyFile(h, size));
}

ReadOnlyFile::~ReadOnlyFile() { CloseHandle(static_cast<HANDLE>(handle_)); }

bool ReadOnlyFile::seek(int64_t offset) {
    if (offset < 0) return false;
    LONG high = static_cast<LONG>(offset >> 32);
    SetLastError(NO_ERROR);
    const DWORD low = SetFilePointer(static_cast<HANDLE>(handle_), static_cast<LONG>(offset & 0xFFFFFFFF), &high,
                                     FILE_BEGIN);
    return !(low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
}

int64_t ReadOnlyFile::read(void* into, int64_t n) {
    int64_t total = 0;
    auto* out = static_cast<char*>(into);
    while (total < n) {
        const DWORD ask = static_cast<DWORD>(std::min<int64_t>(n - total, 1 << 30));
        DWORD got = 0;
        if (!ReadFile(static_cast<HANDLE>(handle_), out + total, ask, &got, nullptr) || got == 0) break;
        total += got;
    }
    return total;
}

int64_t fileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

uint32_t processId() { return static_cast<uint32_t>(GetCurrentProcessId()); }

bool syncFile(std::FILE* file) {
    if (std::fflush(file) != 0) return false;
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    return h != INVALID_HANDLE_VALUE && FlushFileBuffers(h) != 0;
}

std::unique_ptr<ExclusiveFileLock> ExclusiveFileLock::acquire(const std::string& path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    // Waits for the whole range; the lock ends when the handle closes or the process exits.
    OVERLAPPED at{};
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &at)) {
        CloseHandle(h);
        return nullptr;
    }
    return std::unique_ptr<ExclusiveFileLock>(new ExclusiveFileLock(reinterpret_cast<intptr_t>(h)));
}

ExclusiveFileLock::~ExclusiveFileLock() {
    HANDLE h = reinterpret_cast<HANDLE>(handle_);
    OVERLAPPED at{};
    UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &at);
    CloseHandle(h);
}

}  // namespace platform
