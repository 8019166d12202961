// "kalderin cd" refuses malformed arguments with the usage status before it looks
// for a drive.
#include <gtest/gtest.h>
#include "tests/support/posix/ToolProcess.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using testsupport::toolPath;

// The tool's exit code for a command run through the shell, -1 when it did not exit.
int run(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct UsageCase {
    const char* name;
    const char* arguments;
};

class CdCommandUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CdCommandUsage, IsAUsageError) {
    EXPECT_EQ(run("\"" + toolPath() + "\" cd " + GetParam().arguments), 2);
}

INSTANTIATE_TEST_SUITE_P(Arguments, CdCommandUsage,
                         ::testing::Values(UsageCase{"NoTrack", ""}, UsageCase{"TrackZero", "0"},
                                           UsageCase{"ThreeDigits", "100"}, UsageCase{"NotANumber", "one"},
                                           UsageCase{"TwoTracks", "1 2"}, UsageCase{"DeviceWithoutValue", "1 --device"},
                                           UsageCase{"UnknownFormat", "1 --format xml"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
