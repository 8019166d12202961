// Several processes saving into one result index at once: nothing any of them
// recorded goes missing, and a process killed while saving leaves a readable file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "result/SharedIndexFile.h"
#include "tests/support/TestFiles.h"

namespace {

using testsupport::ScratchDir;

// Audio and cache files must exist, or loading drops the entry.
std::string keyFor(const ScratchDir& dir, int process, int k) {
    return dir.file("p" + std::to_string(process) + "-" + std::to_string(k) + ".wav");
}
std::string valueFor(const std::string& key) { return key + ".txt"; }

void makeFiles(const ScratchDir& dir, int processes, int perProcess) {
    for (int p = 0; p < processes; ++p)
        for (int k = 0; k < perProcess; ++k) {
            testsupport::writeFile(keyFor(dir, p, k), "a");
            testsupport::writeFile(valueFor(keyFor(dir, p, k)), "{0, C}");
        }
}

// One engine's worth of saving: loads the index once, then records its entries one by
// one, saving after each as an analysis does. Exits 0 when its own map ended up
// holding every one of its entries.
[[noreturn]] void saveEntriesAndExit(const ScratchDir& dir, const std::string& index, int process, int perProcess) {
    kalderin::ResultIndex mine;
    std::string error;
    kalderin::loadSharedIndex(index, mine, error);
    for (int k = 0; k < perProcess; ++k) {
        const std::string key = keyFor(dir, process, k);
        mine.entries[key] = valueFor(key);
        mine.unsaved[key] = valueFor(key);
        if (!kalderin::saveSharedIndex(index, mine, error)) _exit(2);
    }
    for (int k = 0; k < perProcess; ++k)
        if (mine.entries.count(keyFor(dir, process, k)) != 1) _exit(3);
    _exit(mine.unsaved.empty() ? 0 : 4);
}

std::vector<pid_t> startSavers(const ScratchDir& dir, const std::string& index, int processes, int perProcess) {
    std::vector<pid_t> pids;
    for (int p = 0; p < processes; ++p) {
        const pid_t pid = fork();
        if (pid == 0) saveEntriesAndExit(dir, index, p, perProcess);
        pids.push_back(pid);
    }
    return pids;
}

// The file parses to its last byte: signature, version, count, exactly that many entries.
bool wellFormed(const std::string& bytes) {
    auto u32 = [&](size_t at) {
        return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
               (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
    };
    if (bytes.size() < 16 || bytes.compare(0, 8, "Kalderin") != 0 || u32(8) != 0) return false;
    size_t at = 16;
    for (uint32_t n = u32(12) * 2; n > 0; --n) {
        if (at + 4 > bytes.size()) return false;
        const size_t length = u32(at);
        at += 4;
        if (length > bytes.size() - at) return false;
        at += length;
    }
    return at == bytes.size();
}

class SharedIndexProcesses : public ::testing::TestWithParam<int> {};

TEST_P(SharedIndexProcesses, EveryEntryOfEveryProcessIsInTheFile) {
    const int processes = GetParam();
    constexpr int kPerProcess = 40;
    ScratchDir dir;
    makeFiles(dir, processes, kPerProcess);
    const std::string index = dir.file("index.dat");
    for (pid_t pid : startSavers(dir, index, processes, kPerProcess)) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    kalderin::ResultIndex reread;
    std::string error;
    ASSERT_TRUE(kalderin::loadFromFile(index, reread, error)) << error;
    EXPECT_EQ(reread.entries.size(), size_t(processes * kPerProcess));
    for (int p = 0; p < processes; ++p)
        for (int k = 0; k < kPerProcess; ++k) EXPECT_EQ(reread.entries.count(keyFor(dir, p, k)), 1u) << p << " " << k;
    EXPECT_TRUE(wellFormed(testsupport::readFile(index)));
}

INSTANTIATE_TEST_SUITE_P(TwoAndFour, SharedIndexProcesses, ::testing::Values(2, 4));

TEST(SharedIndexKilledWhileSaving, TheFileStaysReadableAndKeepsWhatWasSaved) {
    constexpr int kProcesses = 4;
    constexpr int kPerProcess = 200;
    ScratchDir dir;
    makeFiles(dir, kProcesses, kPerProcess);
    const std::string index = dir.file("index.dat");
    // Kill the savers one by one at staggered moments, each most likely inside a save.
    std::vector<pid_t> pids = startSavers(dir, index, kProcesses, kPerProcess);
    for (size_t i = 0; i < pids.size(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30 + 17 * static_cast<int>(i)));
        kill(pids[i], SIGKILL);
        waitpid(pids[i], nullptr, 0);
        const std::string bytes = testsupport::readFile(index);
        if (!bytes.empty()) {
            EXPECT_TRUE(wellFormed(bytes)) << "after killing saver " << i;
        }
    }
    // A later process still saves, and what the killed ones saved before stays.
    kalderin::ResultIndex before;
    std::string error;
    kalderin::loadSharedIndex(index, before, error);
    const std::string extra = dir.file("extra.wav");
    testsupport::writeFile(extra, "a");
    testsupport::writeFile(valueFor(extra), "{0, C}");
    kalderin::ResultIndex later;
    kalderin::loadSharedIndex(index, later, error);
    later.entries[extra] = later.unsaved[extra] = valueFor(extra);
    ASSERT_TRUE(kalderin::saveSharedIndex(index, later, error)) << error;
    const std::string bytes = testsupport::readFile(index);
    EXPECT_TRUE(wellFormed(bytes));
    kalderin::ResultIndex after;
    ASSERT_TRUE(kalderin::loadFromFile(index, after, error));
    EXPECT_EQ(after.entries.size(), before.entries.size() + 1);
    for (const auto& [key, value] : before.entries) EXPECT_EQ(after.entries.count(key), 1u) << key;
}

}  // namespace
