// Decisions of the watch on Winamp's main window.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "plugin/WatchProcedure.h"
#include "tests/plugin/FakeHostLink.h"

namespace vantor {
namespace {

// Packs x into the low 16 bits and y into the high 16 bits, as a mouse message's lParam carries
// them. Casting through uint16_t keeps a negative value as its two's-complement word, so point(-1,
// 75) puts 0xFFFF in the low word.
intptr_t point(int x, int y) {
    return static_cast<intptr_t>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) | static_cast<uint16_t>(x));
}

// Each test gets a fresh PluginState and fake host, and SetUp clears resync so every test starts
// with no resync pending.
class Watch : public ::testing::Test {
protected:
    void SetUp() override { state->resync.store(false); }
    // Routes one message through watchMessage with the fixture's state and host, and returns the
    // action the watch decided on.
    WatchAction send(uint32_t message, uintptr_t wParam, intptr_t lParam) {
        return watchMessage(*state, host, message, wParam, lParam);
    }
    std::unique_ptr<PluginState> state = std::make_unique<PluginState>();
    test::FakeHostLink host;
};

// One row of the command table: the id sent as wParam, the host's answer to the status query, and
// the expected resync flag and action.
struct CommandCase {
    uintptr_t id;
    std::optional<int64_t> status;  // answer to the status query; none: the query fails
    bool resync;
    WatchAction action;
};

// Lets gtest print a failing row readably, e.g. "command 40045, status 3".
std::ostream& operator<<(std::ostream& os, const CommandCase& c) {
    return os << "command " << c.id << (c.status ? ", status " + std::to_string(*c.status) : ", no status");
}

class WatchCommands : public Watch, public ::testing::WithParamInterface<CommandCase> {};

// The status answer is set once and holds for both message kinds. Resync is cleared before each
// send, so the WM_SYSCOMMAND check cannot pass on the flag left by WM_COMMAND.
TEST_P(WatchCommands, SetResyncOrWithholdAsTheCommandRequires) {
    const CommandCase& c = GetParam();
    if (c.status) host.answer(kQueryPlaybackStatus, *c.status);
    for (uint32_t message : {kWmCommand, kWmSysCommand}) {
        state->resync.store(false);
        EXPECT_EQ(send(message, c.id, 0), c.action) << c.id;
        EXPECT_EQ(state->resync.load(), c.resync) << c.id;
    }
}

constexpr auto kPass = WatchAction::PassOn;
// The row with 0x10000 added to the play id is expected to pass without a resync, so the match is
// on the whole wParam value and not only its low word.
INSTANTIATE_TEST_SUITE_P(
    Commands, WatchCommands,
    ::testing::Values(
        // Play: resync unless paused (status 3) or the status is unknown.
        CommandCase{40045, 1, true, kPass}, CommandCase{40045, 0, true, kPass}, CommandCase{40145, 1, true, kPass},
        CommandCase{40155, 1, true, kPass}, CommandCase{40045, 3, false, kPass},
        CommandCase{40155, 3, false, kPass}, CommandCase{40045, std::nullopt, false, kPass},
        // Previous, stop, next (plain, Shift, Ctrl) and the 5-second jumps.
        CommandCase{40044, 1, true, kPass}, CommandCase{40047, 1, true, kPass}, CommandCase{40048, 1, true, kPass},
        CommandCase{40144, 1, true, kPass}, CommandCase{40147, 1, true, kPass}, CommandCase{40148, 1, true, kPass},
        CommandCase{40154, 1, true, kPass}, CommandCase{40157, 1, true, kPass}, CommandCase{40158, 1, true, kPass},
        CommandCase{40060, 1, true, kPass}, CommandCase{40061, 1, true, kPass},
        // Pause and others pass unchanged; 40193 is withheld.
        CommandCase{40046, 1, false, kPass}, CommandCase{40146, 1, false, kPass},
        CommandCase{40156, 1, false, kPass}, CommandCase{40049, 1, false, kPass},
        CommandCase{40045 + 0x10000, 1, false, kPass},
        CommandCase{40193, 1, false, WatchAction::Withhold}),
    [](const ::testing::TestParamInfo<CommandCase>& info) {
        // Names are built from the id and the status, e.g. Command40045Status3 or
        // Command40045NoStatus. gtest rejects duplicate names, so each id and status pair may
        // appear only once in the table.
        const CommandCase& c = info.param;
        return "Command" + std::to_string(c.id) + (c.status ? "Status" + std::to_string(*c.status) : "NoStatus");
    });

// At scale 2 the bar spans x 36..527 and y 146..163, so (40, 150) is on it. The press only marks
// pressed; the release then turns it into a resync and clears pressed.
TEST_F(Watch, PositionBarPressAtDoubleSizeThenReleaseResyncs) {
    host.answer(kQueryDoubleSize, 1);
    EXPECT_EQ(send(kWmLButtonDown, 0, point(40, 150)), WatchAction::PassOn);
    EXPECT_TRUE(state->pressed.load());
    EXPECT_FALSE(state->resync.load());
    EXPECT_EQ(send(kWmLButtonUp, 0, point(40, 150)), WatchAction::PassOn);
    EXPECT_FALSE(state->pressed.load());
    EXPECT_TRUE(state->resync.load());
}

// At scale 1 the bar's rows are 73..81, so y 150 is below it. The press is not recorded, and the
// release then has nothing to act on.
TEST_F(Watch, SameClickAtNormalSizeMissesTheBar) {
    host.answer(kQueryDoubleSize, 0);
    send(kWmLButtonDown, 0, point(40, 150));
    EXPECT_FALSE(state->pressed.load());
    send(kWmLButtonUp, 0, point(40, 150));
    EXPECT_FALSE(state->resync.load());
}

// No double-size answer is set, so the fake's query fails. (20, 75) lies inside the bar only at
// scale 1, so a failed query is treated as normal size.
TEST_F(Watch, FailedSizeQueryMeansNormalSize) {
    send(kWmLButtonDown, 0, point(20, 75));
    EXPECT_TRUE(state->pressed.load());
}

// The bar spans x from 18*s to 264*s-1 and y from 73*s to 82*s-1. Each check sits one pixel inside
// or outside an edge; at s = 2, x 36 and 527 are on the bar, while 35 and 528 are not.
TEST(PositionBar, EdgesAtBothScales) {
    for (int s : {1, 2}) {
        EXPECT_TRUE(isOnPositionBar(18 * s, 73 * s, s));
        EXPECT_TRUE(isOnPositionBar(264 * s - 1, 82 * s - 1, s));
        EXPECT_FALSE(isOnPositionBar(18 * s - 1, 75 * s, s));
        EXPECT_FALSE(isOnPositionBar(264 * s, 75 * s, s));
        EXPECT_FALSE(isOnPositionBar(20 * s, 73 * s - 1, s));
        EXPECT_FALSE(isOnPositionBar(20 * s, 82 * s, s));
    }
}

TEST_F(Watch, CoordinatesAreSignedWords) {
    // x = -1 must not read as 65535 (nor y as a huge value) when unpacking lParam.
    send(kWmLButtonDown, 0, point(-1, 75));
    EXPECT_FALSE(state->pressed.load());
}

// lParam 0 is the point (0, 0). With no press pending, the release must leave resync unset.
TEST_F(Watch, ReleaseWithoutPressDoesNothing) {
    send(kWmLButtonUp, 0, 0);
    EXPECT_FALSE(state->resync.load());
}

// Another WM_USER value, 105, must leave resync unchanged. Only lParam kJumpToTimeRequest sets it,
// and the message is still passed on.
TEST_F(Watch, JumpToTimeRequestResyncs) {
    send(kWmUser, 0, 105);
    EXPECT_FALSE(state->resync.load());
    EXPECT_EQ(send(kWmUser, 0, kJumpToTimeRequest), WatchAction::PassOn);
    EXPECT_TRUE(state->resync.load());
}

// The wParam and lParam values are arbitrary. Only the action and the windowProcRestored mark are
// checked.
TEST_F(Watch, DestroyRestoresAndReposts) {
    EXPECT_FALSE(state->windowProcRestored);
    EXPECT_EQ(send(kWmDestroy, 7, 9), WatchAction::RestoreAndRepost);
    EXPECT_TRUE(state->windowProcRestored);
}

}  // namespace
}  // namespace vantor
