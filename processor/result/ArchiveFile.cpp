/*
 * Streams bytes through one 64 KiB buffer for both reading and writing, and tracks the file offset
 * where the buffer starts; the fixed-width primitives sit on putByte and getByte. saveToFile
 * writes to a per-process temporary file, syncs it and renames it over the target, and removes it
 * on any failure. loadFromFile reads only plain files and turns raised errors into a message that
 * includes the path.
 */
#include "result/ArchiveFile.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "platform/Platform.h"

namespace kalderin {

ArchiveFile::~ArchiveFile() { close(); }

bool ArchiveFile::open(const std::string& path, const char* mode) {
    // Closing first flushes and releases any file still held, so the same object can be reopened.
    close();
    file_ = std::fopen(path.c_str(), mode);
    buffer_.assign(kBufferSize, 0);
    bufferFilePos_ = 0;
    pos_ = valid_ = pending_ = 0;
    writeFailed_ = false;
    return file_ != nullptr;
}

bool ArchiveFile::hasError() const { return writeFailed_ || (file_ && std::ferror(file_)); }

bool ArchiveFile::flushPending() {
    if (!file_ || pending_ == 0) return true;
    // Seeks back to the buffer's start every time, because reads may have moved the stdio
    // position; pending_ counts bytes from that start.
    bool ok = std::fseek(file_, static_cast<long>(bufferFilePos_), SEEK_SET) == 0 &&
              std::fwrite(buffer_.data(), 1, pending_, file_) == pending_;
    // Cleared even on failure, and writeFailed_ stays set until the next open, so hasError keeps
    // reporting it.
    pending_ = 0;
    if (!ok) writeFailed_ = true;
    return ok;
}

bool ArchiveFile::close() {
    bool ok = true;
    if (file_) {
        ok = flushPending() && !hasError();
        // fclose comes first in the expression, so it runs even when the flush has already failed.
        ok = (std::fclose(file_) == 0) && ok;
        file_ = nullptr;
    }
    buffer_.clear();
    buffer_.shrink_to_fit();
    return ok;
}

bool ArchiveFile::flushToDisk() {
    if (!file_) return false;
    return flushPending() && platform::syncFile(file_);
}

void ArchiveFile::putByte(uint8_t byte) {
    // When the buffer is full, the 65537th byte for example, the 65536 buffered bytes go to file
    // offset 0 and the buffer restarts at offset 65536.
    if (pos_ == kBufferSize) {
        flushPending();
        bufferFilePos_ += static_cast<int64_t>(kBufferSize);
        pos_ = 0;
    }
    buffer_[pos_++] = byte;
    pending_ = pos_;
}

bool ArchiveFile::getByte(uint8_t& byte) {
    if (!file_) return false;
    // A fresh open has valid_ at 0, so the first call reads from offset 0; each later refill moves
    // past the bytes already read.
    if (pos_ >= valid_) {
        flushPending();
        bufferFilePos_ += static_cast<int64_t>(valid_);
        if (std::fseek(file_, static_cast<long>(bufferFilePos_), SEEK_SET) != 0) return false;
        valid_ = std::fread(buffer_.data(), 1, kBufferSize, file_);
        pos_ = 0;
        // Zero bytes read means end of file or an error; readByteOrThrow turns this into an
        // exception.
        if (valid_ == 0) return false;
    }
    byte = buffer_[pos_++];
    return true;
}

uint8_t ArchiveFile::readByteOrThrow() {
    uint8_t b = 0;
    if (!getByte(b)) throw std::runtime_error("Can't read byte from stream.");
    return b;
}

void ArchiveFile::writeSignature(const std::string& text) {
    for (char c : text) putByte(static_cast<uint8_t>(c));
}

void ArchiveFile::readSignature(const std::string& text) {
    for (char c : text)
        if (readByteOrThrow() != static_cast<uint8_t>(c))
            throw std::runtime_error("Unknown data format signature");
}

void ArchiveFile::writeU32(uint32_t v) {
    putByte(static_cast<uint8_t>(v >> 24));
    putByte(static_cast<uint8_t>(v >> 16));
    putByte(static_cast<uint8_t>(v >> 8));
    putByte(static_cast<uint8_t>(v));
}

uint32_t ArchiveFile::readU32() {
    uint32_t v = 0;
    // Big-endian, as writeU32 writes it: the bytes 00 00 01 02 give 258.
    for (int i = 0; i < 4; ++i) v = (v << 8) | readByteOrThrow();
    return v;
}

uint32_t ArchiveFile::readVersion(uint32_t max) {
    uint32_t v = readU32();
    // Any version from 0 to max is accepted and returned, so the caller can branch on it.
    if (v > max) throw std::runtime_error("Unknown data format version");
    return v;
}

void ArchiveFile::writeString(const std::string& s) {
    writeU32(static_cast<uint32_t>(s.size()));
    for (char c : s) putByte(static_cast<uint8_t>(c));
}

std::string ArchiveFile::readString() {
    uint32_t length = readU32();
    std::string s;
    // Grow as bytes arrive, so a corrupt length in a short file fails on the
    // missing bytes instead of reserving gigabytes first.
    s.reserve(std::min<uint32_t>(length, kBufferSize));
    for (uint32_t i = 0; i < length; ++i) s.push_back(static_cast<char>(readByteOrThrow()));
    return s;
}

bool saveToFile(const std::string& path, Archivable& object, std::string& error) {
    // The process id keeps two processes that save the same path from sharing one temporary file.
    std::string temporary = path + ".new" + std::to_string(platform::processId());
    ArchiveFile archive;
    if (!archive.open(temporary, "wb")) {
        error = "Cannot open file <" + path + "> for writing.";
        archive.close();
        return false;
    }
    auto fail = [&](std::string text) {
        error = std::move(text);
        archive.close();
        platform::removeFile(temporary);
        return false;
    };
    try {
        object.save(archive);
    } catch (const std::exception& e) {
        return fail(std::string(e.what()) + " <" + path + ">");
    }
    // The stream's error is checked before the flush, then the bytes are pushed to the device, so
    // the rename below only moves a file whose writes all succeeded and were synced.
    if (archive.hasError() || !archive.flushToDisk() || !archive.close())
        return fail("Writing file <" + path + "> is failed.");
    if (!platform::replaceFile(temporary, path)) return fail("Writing file <" + path + "> is failed.");
    error.clear();
    return true;
}

bool loadFromFile(const std::string& path, Archivable& object, std::string& error) {
    ArchiveFile archive;
    // Only a plain file: opening a named pipe in its place would block the library's start-up.
    if (!platform::isPlainFile(path) || !archive.open(path, "rb")) {
        error = "Cannot open file <" + path + "> for reading.";
        archive.close();
        return false;
    }
    try {
        object.load(archive);
    } catch (const std::exception& e) {
        // The object may keep whatever it loaded before the error; the caller sees only false and
        // the message.
        error = std::string(e.what()) + " <" + path + ">";
        archive.close();
        return false;
    }
    if (archive.hasError()) {
        error = "Reading file <" + path + "> is failed.";
        archive.close();
        return false;
    }
    error.clear();
    archive.close();
    return true;
}

}  // namespace kalderin
