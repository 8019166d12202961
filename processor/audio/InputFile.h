// A file opened for shared reading, read at 64-bit byte offsets.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "audio/ByteSource.h"
#include "platform/Platform.h"

namespace kalderin {

class InputFile final : public ByteSource {
public:
    InputFile() = default;
    ~InputFile() override { close(); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens an existing file for reading and records its size.
    bool open(const std::string& path);
    void close();
    bool isOpen() const { return file_ != nullptr; }

    int64_t size() const override { return size_; }
    int64_t readAt(int64_t offset, void* into, int64_t n) override;

private:
    std::unique_ptr<platform::ReadOnlyFile> file_;
    int64_t size_ = 0;
    int64_t position_ = -1;   // where the stream stands, -1 when unknown
};

}  // namespace kalderin
