// Requests a layer completes later: waiting on the request's event, and giving up
// after the wait without leaving the layer anything of the caller's to write into.
#include "audio/cd/Requests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "audio/cd/CdErrors.h"
#include "platform/NamedObjects.h"

using namespace kalderin::cd;

namespace {

// Leaves every request pending; completes it on a thread of its own after a delay
// (never when the delay is negative).
class DeferredLayer final : public AspiLayer {
public:
    explicit DeferredLayer(int delayMs) : delayMs_(delayMs) {}
    ~DeferredLayer() override {
        if (worker_.joinable()) worker_.join();
    }
    uint32_t supportInfo() override { return 0x101; }
    uint32_t send(void* request) override {
        pending_ = static_cast<aspi::ExecuteScsiRequest*>(request);
        pending_->header.status = aspi::kPending;
        if (delayMs_ >= 0) {
            worker_ = std::thread([this] {
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_));
                complete();
            });
        }
        return aspi::kPending;
    }
    // What the layer does when the drive answers.
    void complete() {
        std::memset(pending_->buffer, 0x5A, pending_->bufferLength);
        pending_->header.status = aspi::kComplete;
        platform::setCompletionEvent(pending_->completionEvent);
    }

private:
    int delayMs_;
    aspi::ExecuteScsiRequest* pending_ = nullptr;
    std::thread worker_;
};

TEST(PendingRequest, CompletesThroughItsEvent) {
    DeferredLayer layer(50);
    std::vector<uint8_t> buffer(2352, 0);
    EXPECT_TRUE(executeCommand(layer, {0, 0, 0}, kReadFlags, readCdCommand(0, 1, 0x10), buffer.data(), 2352));
    EXPECT_EQ(buffer[0], 0x5A);
    EXPECT_EQ(buffer[2351], 0x5A);
}

TEST(PendingRequest, IsGivenUpAfterTheWaitAndCannotReachTheCallersBuffer) {
    DeferredLayer layer(-1);
    std::vector<uint8_t> buffer(2352, 0);
    clearLastError();
    EXPECT_FALSE(executeCommand(layer, {0, 0, 0}, kReadFlags, readCdCommand(0, 1, 0x10), buffer.data(), 2352));  // 4 s
    EXPECT_EQ(lastError(), kRequestFailed);
    EXPECT_EQ(lastAspiStatus(), aspi::kPending);
    // The drive answers late: its data lands in the abandoned request, not in the caller's buffer.
    layer.complete();
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0; }));
}

}  // namespace
