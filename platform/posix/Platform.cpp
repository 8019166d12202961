// POSIX implementation of the platform layer.
#include "platform/Platform.h"

#include "platform/posix/PrivateFolder.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

std::optional<std::string> engineTemporaryDirectory() {
    // The temporary folders are shared by every user, so the engine keeps its
    // cache and index in a folder only this user can enter. A TMPDIR that cannot
    // hold one gives way to the system's folders rather than to the host's
    // current directory.
    return posix::privateFolderIn(posix::temporaryFolderCandidates(), "kalderin-" + std::to_string(geteuid()));
}

std::string currentDirectory() {
    std::vector<char> buffer(4096);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE || buffer.size() > (1u << 20)) return {};
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

std::optional<std::string> fullPathName(const std::string& path) {
    // An empty name names nothing; it does not stand for the current directory.
    if (path.empty()) return std::nullopt;
    std::string joined;
    if (!path.empty() && path[0] == '/') {
        joined = path;
    } else {
        std::string cwd = currentDirectory();
        if (cwd.empty()) return std::nullopt;
        joined = cwd + "/" + path;
    }
    // Resolve lexically: the file need not exist and links are not followed.
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= joined.size()) {
        size_t j = joined.find('/', i);
        if (j == std::string::npos) j = joined.size();
        std::string part = joined.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        i = j + 1;
    }
    std::string result;
    for (const auto& part : parts) result += "/" + part;
    if (result.empty()) result = "/";
    // A trailing separator names a directory; keep it so the name part stays empty.
    if (!path.empty() && path.back() == '/' && result != "/") result += "/";
    return result;
}

bool fileExists(const std::string& path) {
    struct stat st{};
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

bool isPlainFile(const std::string& path) {
    struct stat st{};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool removeFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool replaceFile(const std::string& from, const std::string& to) {
    return rename(from.c_str(), to.c_str()) == 0;
}

std::optional<std::string> readWholeFile(const std::string& path) {
    // Non-blocking, so a named pipe in the file's place cannot stall the open;
    // only a plain file counts as readable, as a directory or device would not be.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return std::nullopt;
    }
    std::string data;
    if (st.st_size > 0) {
        // The size is taken once; what one read delivers is the content.
        data.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < data.size()) {
            ssize_t n = read(fd, data.data() + got, data.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        data.resize(got);
    }
    close(fd);
    return data;
}

std::unique_ptr<ReadOnlyFile> ReadOnlyFile::open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    // Plain files ignore O_NONBLOCK; clear it anyway so reads behave as usual.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Buffered: some readers ask for a few bytes at a time.
    std::FILE* file = fdopen(fd, "rb");
    if (!file) {
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<ReadOnlyFile>(new ReadOnlyFile(file, static_cast<int64_t>(st.st_size)));
}

ReadOnlyFile::~ReadOnlyFile() { std::fclose(static_cast<std::FILE*>(handle_)); }

bool ReadOnlyFile::seek(int64_t offset) {
    return fseeko(static_cast<std::FILE*>(handle_), static_cast<off_t>(offset), SEEK_SET) == 0;
}

int64_t ReadOnlyFile::read(void* into, int64_t n) {
    if (n <= 0) return 0;
    auto* file = static_cast<std::FILE*>(handle_);
    const size_t got = std::fread(into, 1, static_cast<size_t>(n), file);
    if (got < static_cast<size_t>(n)) std::clearerr(file);
    return static_cast<int64_t>(got);
}

int64_t fileSize(const std::string& path) {
    struct stat st{};
    if (stat(path.c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

uint32_t processId() { return static_cast<uint32_t>(getpid()); }

bool syncFile(std::FILE* file) {
    if (std::fflush(file) != 0) return false;
    return fsync(fileno(file)) == 0;
}

std::unique_ptr<ExclusiveFileLock> ExclusiveFileLock::acquire(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return nullptr;
    // flock belongs to the open file, not to the process's other descriptors, and ends with it.
    while (flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            close(fd);
            return nullptr;
        }
    }
    return std::unique_ptr<ExclusiveFileLock>(new ExclusiveFileLock(fd));
}

ExclusiveFileLock::~ExclusiveFileLock() { close(static_cast<int>(handle_)); }

}  // namespace platform
