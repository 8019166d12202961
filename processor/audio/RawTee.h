// One raw reader shared by several consumers that read it from the start to the end
// at about the same pace: what the source delivers for the one ahead is kept until
// the last one has passed it, so the source is read (and decoded) only once.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/RawByteReader.h"

namespace kalderin {

class RawTee {
public:
    RawTee(RawByteReader& source, int branches);
    RawTee(const RawTee&) = delete;
    RawTee& operator=(const RawTee&) = delete;
    ~RawTee();

    // Branch i reads the source's bytes in order from its current position. Each
    // branch reads forwards only: a seek succeeds only to the position it is at.
    RawByteReader& branch(int i);
    // Bytes held for the branches behind the one ahead.
    size_t heldBytes() const { return held_.size() - (static_cast<size_t>(dropped_ - base_)); }

private:
    class Branch;
    int32_t readFor(int64_t& position, uint8_t* out, int32_t bytes);
    void dropPassed();

    RawByteReader& source_;
    std::vector<std::unique_ptr<Branch>> branches_;
    std::vector<uint8_t> held_;  // source bytes [base_, base_ + held_.size())
    int64_t base_ = 0;
    int64_t dropped_ = 0;  // every branch is at or past this position
    bool ended_ = false;   // the source returned nothing
};

}  // namespace kalderin
