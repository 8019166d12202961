// Format reader for the files the Audio File Library knows (AIFF, AIFF-C, NeXT/Sun, ...).
#pragma once

#include <audiofile.h>

#include <memory>
#include <string>

#include "audio/FormatReader.h"

namespace kalderin {

class AfFileReader final : public FormatReader {
public:
    ~AfFileReader() override;

    // Opens and checks the file. Null with `failure` set when it fails ("Attempt to
    // open file failed.", "Bad audio file."); a file the library cannot deliver in
    // our virtual format is returned but marked unsupported.
    static std::unique_ptr<AfFileReader> identify(const std::string& path, SourceFormat& format, std::string& failure);

    std::unique_ptr<RawByteReader> rawReader(std::string& failure) override;

    bool isSupported() const { return supported_; }
    const std::string& label() const { return label_; }
    const std::string& description() const { return description_; }
    const std::string& compressionName() const { return compressionName_; }

private:
    AfFileReader() = default;

    AFfilehandle handle_ = AF_NULL_FILEHANDLE;
    bool supported_ = false;
    int width_ = 0;
    int frameBytes_ = 0;
    int64_t frames_ = 0;
    std::string label_;
    std::string description_;
    std::string compressionName_;
};

}  // namespace kalderin
