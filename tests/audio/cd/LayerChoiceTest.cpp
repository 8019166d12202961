// Choosing between the own layer and the system's ASPI library.
#include "audio/cd/LayerChoice.h"

#include <gtest/gtest.h>

#include "audio/cd/CdErrors.h"

using namespace kalderin::cd;

namespace {

// These do nothing and return zero. The cases depend only on whether FakeLibrary hands out their
// addresses or nullptr.
uint32_t supportInfoEntry() { return 0; }
uint32_t sendCommandEntry(void*) { return 0; }

// Each flag decides whether the matching entry point is offered. A false flag yields nullptr, and
// the cases expect chooseLayer to report that as kNoSupportInfo or kNoSendCommand.
class FakeLibrary final : public platform::cd::AspiLibrary {
public:
    FakeLibrary(bool info, bool send) : info_(info), send_(send) {}
    SupportInfoFunction supportInfo() const override { return info_ ? &supportInfoEntry : nullptr; }
    SendCommandFunction sendCommand() const override { return send_ ? &sendCommandEntry : nullptr; }

private:
    bool info_, send_;
};

// Selects what the loader lambda returns in each case: no library, a full one, or one missing one
// entry point.
enum class Library { Absent, Complete, NoSupportInfo, NoSendCommand };

// name becomes the test's name suffix. kind and error are what chooseLayer must report.
struct ChoiceCase {
    const char* name;
    bool passThrough;
    bool drives;
    Library library;
    LayerKind kind;
    int error;
    int scans;   // how often the drive scan ran
    int loads;   // how often the library was loaded
};

class Choice : public ::testing::TestWithParam<ChoiceCase> {};

// Both callbacks count their calls through captured references, so each case checks which of the
// scan and the load ran, and how often. A library must come back exactly when the chosen kind is
// System.
TEST_P(Choice, FollowsTheSystem) {
    const ChoiceCase& c = GetParam();
    int scans = 0, loads = 0;
    LayerChoice choice = chooseLayer(
        c.passThrough,
        [&] {
            ++scans;
            return c.drives;
        },
        [&]() -> std::unique_ptr<platform::cd::AspiLibrary> {
            ++loads;
            switch (c.library) {
                case Library::Absent: return nullptr;
                case Library::Complete: return std::make_unique<FakeLibrary>(true, true);
                case Library::NoSupportInfo: return std::make_unique<FakeLibrary>(false, true);
                case Library::NoSendCommand: return std::make_unique<FakeLibrary>(true, false);
            }
            // Reached only if c.library holds a value outside the enum. It keeps every path of the
            // lambda returning a value.
            return nullptr;
        });
    EXPECT_EQ(choice.kind, c.kind);
    EXPECT_EQ(choice.error, c.error);
    EXPECT_EQ(choice.library != nullptr, c.kind == LayerKind::System);
    EXPECT_EQ(scans, c.scans);
    EXPECT_EQ(loads, c.loads);
}

// For example, OtherLibrary loads once and never scans. OtherLibraryMissingEntry also loads once
// with no scan: an incomplete library ends with an error and does not fall back to scanning for
// drives.
INSTANTIATE_TEST_SUITE_P(
    Cases, Choice,
    ::testing::Values(
        // Pass-through systems look for drives first and need no library when they find one.
        ChoiceCase{"PassThroughWithDrive", true, true, Library::Complete, LayerKind::Own, 0, 1, 0},
        ChoiceCase{"PassThroughNoDriveLibrary", true, false, Library::Complete, LayerKind::System, 0, 1, 1},
        ChoiceCase{"PassThroughNoDriveNoLibrary", true, false, Library::Absent, LayerKind::None, kNoLayer, 1, 1},
        ChoiceCase{"PassThroughNoDriveNoSupportInfo", true, false, Library::NoSupportInfo, LayerKind::None,
                   kNoSupportInfo, 1, 1},
        ChoiceCase{"PassThroughNoDriveNoSendCommand", true, false, Library::NoSendCommand, LayerKind::None,
                   kNoSendCommand, 1, 1},
        // Others take the library first and scan only without it.
        ChoiceCase{"OtherLibrary", false, true, Library::Complete, LayerKind::System, 0, 0, 1},
        ChoiceCase{"OtherNoLibraryDrive", false, true, Library::Absent, LayerKind::Own, 0, 1, 1},
        ChoiceCase{"OtherNoLibraryNoDrive", false, false, Library::Absent, LayerKind::None, kNoLayer, 1, 1},
        ChoiceCase{"OtherLibraryMissingEntry", false, true, Library::NoSendCommand, LayerKind::None, kNoSendCommand,
                   0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
