// Operating-system services the engine needs, behind one small interface so the
// POSIX and Windows builds share every other source file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// Separator the engine uses when it builds paths.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

inline bool isPathSeparator(char c) {
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

// The engine's private temporary directory, without a trailing separator.
// Empty when the system cannot give one that is safe to use.
std::optional<std::string> engineTemporaryDirectory();

// Full path name of `path`: absolute, dot and dot-dot resolved, letter case kept.
// The file need not exist. Empty when the system cannot compute it, as for "".
std::optional<std::string> fullPathName(const std::string& path);

// The process's current directory, or empty when it cannot be read.
std::string currentDirectory();

// True when a file or directory of that name exists.
bool fileExists(const std::string& path);

// True when the name is a plain file (not a directory, pipe or device).
bool isPlainFile(const std::string& path);

// Deletes a file; true on success.
bool removeFile(const std::string& path);

// Renames `from` over `to`, replacing `to` atomically where the system can.
bool replaceFile(const std::string& from, const std::string& to);

// Reads the whole file, as long as it was when opened; nullopt when it cannot be
// opened or is not a plain file. A failed read yields what was read (possibly nothing).
std::optional<std::string> readWholeFile(const std::string& path);

// A plain file opened for shared binary reading, at 64-bit offsets. Opening never
// blocks: a named pipe or device under that name is refused, not waited on.
class ReadOnlyFile {
public:
    // Null when the name cannot be opened or is not a plain file.
    static std::unique_ptr<ReadOnlyFile> open(const std::string& path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // Size when opened.
    int64_t size() const { return size_; }
    // Moves to an absolute byte offset, which may lie beyond 2 GiB.
    bool seek(int64_t offset);
    // Reads up to n bytes from the current position; fewer at the end or on error.
    int64_t read(void* into, int64_t n);

private:
    ReadOnlyFile(void* handle, int64_t size) : handle_(handle), size_(size) {}
    void* handle_;   // the system's handle of the open file
    int64_t size_;
};

// Size of a file in bytes, or -1 when it cannot be opened.
int64_t fileSize(const std::string& path);

// A number unique to this process, for naming files nobody else will pick.
uint32_t processId();

// Flushes a stdio stream's data down to the storage device.
bool syncFile(std::FILE* file);

// An exclusive lock on a lock file, shared by every process that names the same file:
// a second holder waits until the first lets go. The system drops the lock when the
// holder's process ends, so a killed process never leaves it held.
class ExclusiveFileLock {
public:
    // Creates the file when missing and waits for the lock; null when it cannot be had.
    static std::unique_ptr<ExclusiveFileLock> acquire(const std::string& path);
    ~ExclusiveFileLock();
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

private:
    explicit ExclusiveFileLock(intptr_t handle) : handle_(handle) {}
    intptr_t handle_;  // the system's handle of the open lock file
};

}  // namespace platform
