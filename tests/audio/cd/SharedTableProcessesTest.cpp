// Two real processes on one shared device table: the second joins what the first
// set up instead of clearing it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/cd/CdLayer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SimulatedCdDrive.h"

using namespace kalderin::cd;
using testsupport::SimulatedCdScope;
using testsupport::SimulatedDisc;
using testsupport::SimulatedDriveSystem;

namespace {

constexpr const char* kPeerVariable = "KALDERIN_TEST_CD_PEER_PREFIX";

std::shared_ptr<SimulatedDriveSystem> oneDrive(std::shared_ptr<testsupport::SimulatedCdDrive>* drive) {
    auto system = std::make_shared<SimulatedDriveSystem>();
    *drive = system->add("sim0", 3, {0, 0, 0, 0}, SimulatedDisc().pattern(100));
    return system;
}

TEST(CdSharedTable, SecondProcessJoinsTheTableOfTheFirst) {
    std::shared_ptr<testsupport::SimulatedCdDrive> drive;
    auto system = oneDrive(&drive);
    // This drive reads only with READ CD of user data, so the first process finds kind 1.
    drive->refuse([](const std::vector<uint8_t>& cdb) { return cdb[0] == 0xBE && cdb[9] == 0xF0; });
    SimulatedCdScope scope(system);
    CdLayerUser user;
    ASSERT_TRUE(user.started());
    const int slot = CdLayer::process().driveList().at(0).slot;
    std::vector<uint8_t> sector(2352);
    ASSERT_EQ(CdLayer::process().readSectors(slot, 0, 1, sector.data(), sector.size()), 0);
    ASSERT_EQ(CdLayer::process().slotKind(slot), 1);
    ASSERT_EQ(CdLayer::process().setSlotSetting(slot, 7), 0);

    auto child = testsupport::runThisProgram("CdSharedTablePeer.*", {{kPeerVariable, scope.prefix()}});
    ASSERT_EQ(child.exitCode, 0) << child.output;
    // Lines end in CR LF where standard output is a text stream.
    std::erase(child.output, '\r');
    // The peer's drive would read with any kind: had it cleared the table it would
    // have detected kind 2 again.
    char expected[64];
    std::snprintf(expected, sizeof expected, "PEER slot=%d kind=1 msf=1 read=BE/10\n", slot);
    EXPECT_NE(child.output.find(expected), std::string::npos) << child.output;
    EXPECT_EQ(CdLayer::process().slotKind(slot), 1);
}

// The second process of the test above; does nothing when run on its own.
TEST(CdSharedTablePeer, ReportsWhatItFindsInTheTable) {
    const char* prefix = std::getenv(kPeerVariable);
    if (!prefix) GTEST_SKIP() << "runs only as the peer process";
    std::shared_ptr<testsupport::SimulatedCdDrive> drive;
    auto system = oneDrive(&drive);
    SimulatedCdScope scope(system, prefix);
    CdLayerUser user;
    ASSERT_TRUE(user.started());
    ASSERT_EQ(CdLayer::process().driveList().size(), 1u);
    const int slot = CdLayer::process().driveList()[0].slot;
    const int kind = CdLayer::process().slotKind(slot);
    uint8_t toc[kTocBytes];
    bool msf = false;
    ASSERT_EQ(CdLayer::process().readToc(slot, toc, msf), 0);
    drive->clearCommands();
    std::vector<uint8_t> sector(2352);
    ASSERT_EQ(CdLayer::process().readSectors(slot, 0, 1, sector.data(), sector.size()), 0);
    const auto seen = drive->commands();
    ASSERT_FALSE(seen.empty());
    std::printf("PEER slot=%d kind=%d msf=%d read=%02X/%02X\n", slot, kind, msf ? 1 : 0, seen[0].cdb[0],
                seen[0].cdb.size() > 9 ? seen[0].cdb[9] : 0);
    std::fflush(stdout);
}

}  // namespace
