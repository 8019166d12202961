// Buffered binary file stream with the big-endian primitives of the engine's
// persisted data (signature, version, 32-bit integers, length-prefixed strings).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kalderin {

class ArchiveFile {
public:
    static constexpr size_t kBufferSize = 65536;

    ArchiveFile() = default;
    ~ArchiveFile();
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    // Opens with a stdio mode ("wb" or "rb"); false when the file did not open.
    bool open(const std::string& path, const char* mode);
    bool isOpen() const { return file_ != nullptr; }
    // The stream's error indicator, as it stands before the final flush.
    bool hasError() const;
    // Writes pending bytes and closes; false if that write failed.
    bool close();
    // Writes pending bytes and pushes them to the storage device.
    bool flushToDisk();

    void putByte(uint8_t byte);
    bool getByte(uint8_t& byte);

    // Primitives; the readers raise std::runtime_error on a short or bad stream.
    void writeSignature(const std::string& text);
    void readSignature(const std::string& text);
    void writeU32(uint32_t v);
    uint32_t readU32();
    uint32_t readVersion(uint32_t max);
    void writeString(const std::string& s);
    std::string readString();

private:
    bool flushPending();
    uint8_t readByteOrThrow();

    std::FILE* file_ = nullptr;
    std::vector<uint8_t> buffer_;
    int64_t bufferFilePos_ = 0;  // file position of the buffer's first byte
    size_t pos_ = 0;             // read/write position inside the buffer
    size_t valid_ = 0;           // bytes read into the buffer
    size_t pending_ = 0;         // bytes written into the buffer, not yet in the file
    bool writeFailed_ = false;
};

// Something that can be written to and read from an archive.
class Archivable {
public:
    virtual ~Archivable() = default;
    virtual void load(ArchiveFile& archive) = 0;
    virtual void save(ArchiveFile& archive) = 0;
};

// Opens `path`, runs the object's save or load over it, and reports the outcome.
// Saving writes a fresh file beside the target and renames it over the target only
// when everything was written, so a failed save never damages the previous file.
bool saveToFile(const std::string& path, Archivable& object, std::string& error);
bool loadFromFile(const std::string& path, Archivable& object, std::string& error);

}  // namespace kalderin
