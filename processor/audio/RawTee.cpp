/*
 * Each branch keeps its own position and reads through readFor. A branch behind the furthest read
 * is served from the held bytes, and the one at the front reads the source and appends what it
 * got. After every read, dropPassed trims what all branches have passed.
 */
#include "audio/RawTee.h"

#include <algorithm>
#include <cstring>

namespace kalderin {

class RawTee::Branch final : public RawByteReader {
public:
    explicit Branch(RawTee& tee) : tee_(tee) {}
    int64_t length() override { return tee_.source_.length(); }
    // A seek succeeds only to the current position, and then does nothing.
    bool seek(int64_t position) override { return position == position_; }
    int32_t read(uint8_t* buffer, int32_t bytes) override { return tee_.readFor(position_, buffer, bytes); }
    int64_t position() const { return position_; }

private:
    RawTee& tee_;
    int64_t position_ = 0;
};

RawTee::RawTee(RawByteReader& source, int branches) : source_(source) {
    for (int i = 0; i < branches; ++i) branches_.push_back(std::make_unique<Branch>(*this));
}

RawTee::~RawTee() = default;

RawByteReader& RawTee::branch(int i) { return *branches_[static_cast<size_t>(i)]; }

int32_t RawTee::readFor(int64_t& position, uint8_t* out, int32_t bytes) {
    if (bytes <= 0) return 0;
    const int64_t heldEnd = base_ + static_cast<int64_t>(held_.size());
    int32_t got = 0;
    if (position < heldEnd) {
        // Behind: serve from what the source delivered before.
        got = static_cast<int32_t>(std::min<int64_t>(bytes, heldEnd - position));
        std::memcpy(out, held_.data() + (position - base_), static_cast<size_t>(got));
    } else if (!ended_) {
        // Ahead: ask the source exactly what was asked, and keep it for the others.
        got = std::max(source_.read(out, bytes), 0);
        if (got == 0) {
            ended_ = true;
        } else if (branches_.size() > 1) {
            held_.insert(held_.end(), out, out + got);
        } else {
            base_ += got;
        }
    }
    position += got;
    dropPassed();
    return got;
}

void RawTee::dropPassed() {
    int64_t slowest = INT64_MAX;
    for (const auto& b : branches_) slowest = std::min(slowest, b->position());
    dropped_ = std::max(dropped_, std::min(slowest, base_ + static_cast<int64_t>(held_.size())));
    // Passed bytes are removed in large steps, so the moves cost little per byte.
    const int64_t passed = dropped_ - base_;
    // For example, 70000 passed bytes of 100000 held are erased, since 70000 >= 65536 and 140000
    // >= 100000.
    if (passed >= (int64_t{1} << 16) && passed * 2 >= static_cast<int64_t>(held_.size())) {
        held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(passed));
        base_ = dropped_;
    }
}

}  // namespace kalderin
