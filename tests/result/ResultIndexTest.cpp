// The result index file: exact bytes on save, all-or-nothing load, and a save
// that never damages the index already on disk.
#include "result/ResultIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "tests/support/TestFiles.h"

namespace kalderin {
namespace {

// Most significant byte first, e.g. 2 gives 00 00 00 02.
std::string be32(uint32_t v) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>((v >> shift) & 0xFF));
    return s;
}

std::string lengthPrefixed(const std::string& s) { return be32(static_cast<uint32_t>(s.size())) + s; }

// The eight signature characters followed by a version word of 0 as four zero bytes; the entry
// count follows it.
const std::string kHeader = std::string("Kalderin") + std::string(4, '\0');

// Names are sorted so the comparison does not depend on the directory's iteration order.
std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// 12 header bytes plus a zero count make 16; error starts as "unchanged" to show that a successful
// save clears it.
TEST(ResultIndexSave, EmptyIndexIsSixteenBytes) {
    testsupport::ScratchDir dir;
    ResultIndex index;
    std::string error = "unchanged";
    ASSERT_TRUE(saveToFile(dir.file("index.dat"), index, error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(testsupport::readFile(dir.file("index.dat")), kHeader + be32(0));
}

// Entries come out sorted by key, not in insertion order; each key and value carries its own
// big-endian length, e.g. 9 for "/t/a1.txt".
TEST(ResultIndexSave, BytesFollowTheFormatTable) {
    testsupport::ScratchDir dir;
    ResultIndex index;
    index.entries["/m/b.mp3"] = "/t/b.txt";
    index.entries["/m/a.mp3"] = "/t/a1.txt";
    std::string error;
    ASSERT_TRUE(saveToFile(dir.file("index.dat"), index, error));
    std::string expected = std::string("Kalderin") + std::string("\0\0\0\0", 4) + std::string("\0\0\0\2", 4) +
                           std::string("\0\0\0\x08", 4) + "/m/a.mp3" + std::string("\0\0\0\x09", 4) + "/t/a1.txt" +
                           std::string("\0\0\0\x08", 4) + "/m/b.mp3" + std::string("\0\0\0\x08", 4) + "/t/b.txt";
    EXPECT_EQ(testsupport::readFile(dir.file("index.dat")), expected);
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"index.dat"}) << "no temporary file is left behind";
}

// Keys are compared as unsigned bytes: 'B' is 0x42 and 'a' is 0x61, "/a/a" is a prefix of "/a/ab",
// and 0xE4 is above 'z' at 0x7A.
TEST(ResultIndexSave, KeysInByteOrder) {
    testsupport::ScratchDir dir;
    ResultIndex index;
    for (const char* key : {"/a/z", "/a/\xE4", "/a/ab", "/a/a", "/a/B"}) index.entries[key] = "v";
    std::string error;
    ASSERT_TRUE(saveToFile(dir.file("index.dat"), index, error));
    std::string expected = kHeader + be32(5);
    // Upper case before lower case, a prefix before its extensions, bytes above 127 last.
    for (const char* key : {"/a/B", "/a/a", "/a/ab", "/a/z", "/a/\xE4"})
        expected += lengthPrefixed(key) + lengthPrefixed("v");
    EXPECT_EQ(testsupport::readFile(dir.file("index.dat")), expected);
}

// The existing 1000-byte file must end up exactly 16 bytes long.
TEST(ResultIndexSave, OverwritesALongerIndex) {
    testsupport::ScratchDir dir;
    testsupport::writeFile(dir.file("index.dat"), std::string(1000, 'z'));
    ResultIndex index;
    std::string error;
    ASSERT_TRUE(saveToFile(dir.file("index.dat"), index, error));
    EXPECT_EQ(testsupport::readFile(dir.file("index.dat")), kHeader + be32(0));
}

// Writes more than one buffer's worth, then fails.
class FailingSave : public Archivable {
public:
    void load(ArchiveFile&) override {}
    // Writing more than kBufferSize bytes forces part of the output to disk before the throw, so
    // the previous index must survive a save that had already started writing.
    void save(ArchiveFile& archive) override {
        archive.writeSignature("Kalderin");
        archive.writeString(std::string(ArchiveFile::kBufferSize + 100, 'q'));
        throw std::runtime_error("disk on fire");
    }
};

// The reported error is the exception's message followed by the path in angle brackets.
TEST(ResultIndexSave, FailedSaveKeepsThePreviousIndex) {
    testsupport::ScratchDir dir;
    std::string path = dir.file("index.dat");
    const std::string previous = kHeader + be32(0);
    testsupport::writeFile(path, previous);
    FailingSave failing;
    std::string error;
    EXPECT_FALSE(saveToFile(path, failing, error));
    EXPECT_EQ(error, "disk on fire <" + path + ">");
    EXPECT_EQ(testsupport::readFile(path), previous);
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"index.dat"});
}

TEST(ResultIndexSave, MissingDirectoryIsReported) {
    testsupport::ScratchDir dir;
    std::string path = dir.file("missing/index.dat");
    ResultIndex index;
    std::string error;
    EXPECT_FALSE(saveToFile(path, index, error));
    EXPECT_EQ(error, "Cannot open file <" + path + "> for writing.");
}

#ifndef _WIN32
// Runs `body` in a child process without the rights of the super-user, so that
// directory permissions apply; returns its exit status.
template <class F>
int runUnprivileged(F&& body) {
    // When the process is root, the child drops to group and user 65534 so permission checks
    // apply, exiting with 90 if that fails; the body's return value becomes the exit status, and
    // the parent maps a child that did not exit normally to 99.
    pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(90);
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}
#endif

#ifndef _WIN32
TEST(ResultIndexSave, UnwritableDirectoryKeepsThePreviousIndex) {
    testsupport::ScratchDir dir;
    std::string path = dir.file("index.dat");
    const std::string previous = kHeader + be32(0);
    testsupport::writeFile(path, previous);
    // Readable by everyone, writable by nobody but the owner (who is not the child).
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    // A non-root user stays the directory's owner in the child, so the directory itself is made
    // read-only; under root the child is user 65534, for whom 0755 already denies writing.
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    }
    int status = runUnprivileged([&] {
        ResultIndex index;
        index.entries["/m/a.mp3"] = "/t/a.txt";
        std::string error;
        if (saveToFile(path, index, error)) return 1;
        if (error != "Cannot open file <" + path + "> for writing.") return 2;
        return 0;
    });
    // Write access is restored before the checks so the scratch directory can be removed
    // afterwards.
    chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(testsupport::readFile(path), previous);
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"index.dat"});
}
#endif

// Load: a directory with audio and cache files for two keys, and the index bytes
// a table case builds from them.
class ResultIndexLoadTest : public ::testing::Test {
protected:
    // The content does not matter, only that the files exist, since a load drops entries whose
    // files are missing.
    void SetUp() override {
        audioA = dir.file("a.mp3");
        audioB = dir.file("b.wav");
        cacheA = dir.file("a.txt");
        cacheB = dir.file("b.txt");
        for (const auto& f : {audioA, audioB, cacheA, cacheB}) testsupport::writeFile(f, "x");
    }
    std::string entryBytes(const std::string& key, const std::string& value) {
        return lengthPrefixed(key) + lengthPrefixed(value);
    }
    std::string validBytes() { return kHeader + be32(2) + entryBytes(audioA, cacheA) + entryBytes(audioB, cacheB); }

    // A seeded entry shows what a load does to earlier contents: a successful load keeps it
    // alongside the new entries, while a failed load clears it too; the entries are returned
    // whatever the result.
    std::map<std::string, std::string> load(const std::string& fileBytes, bool* ok = nullptr) {
        std::string path = dir.file("index.dat");
        testsupport::writeFile(path, fileBytes);
        ResultIndex index;
        index.entries["/earlier"] = "/earlier.txt";  // anything present before a failed load goes too
        std::string error;
        bool result = loadFromFile(path, index, error);
        if (ok) *ok = result;
        return index.entries;
    }

    testsupport::ScratchDir dir;
    std::string audioA, audioB, cacheA, cacheB;
};

TEST_F(ResultIndexLoadTest, ValidIndexIsReadBack) {
    bool ok = false;
    auto entries = load(validBytes(), &ok);
    EXPECT_TRUE(ok);
    std::map<std::string, std::string> expected{{audioA, cacheA}, {audioB, cacheB}, {"/earlier", "/earlier.txt"}};
    EXPECT_EQ(entries, expected);
}

TEST_F(ResultIndexLoadTest, DamagedIndexLeavesTheStoreEmpty) {
    std::string valid = validBytes();
    std::string wrongSignature = valid;
    // Byte 7 is the last signature character, so only the signature differs.
    wrongSignature[7] = 'N';
    std::string version1 = valid;
    // Byte 11 is the last byte of the version word, making the version 1.
    version1[11] = 1;
    std::string count3 = kHeader + be32(3) + entryBytes(audioA, cacheA) + entryBytes(audioB, cacheB);
    // The key length claims 0x7FFFFFFF bytes while only the key's own bytes follow.
    std::string keyLengthPastEnd = kHeader + be32(1) + be32(0x7FFFFFFF) + audioA;
    struct Case {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"zero bytes", ""},
        {"header only", valid.substr(0, 12)},
        {"truncated by one byte", valid.substr(0, valid.size() - 1)},
        {"truncated inside the first key", valid.substr(0, 20)},
        {"wrong signature", wrongSignature},
        {"version 1", version1},
        {"count 3 with two entries", count3},
        {"key length past the end", keyLengthPastEnd},
    };
    for (const auto& c : cases) EXPECT_TRUE(load(c.bytes).empty()) << c.label;
}

// An entry is dropped when either its audio file or its cache file is missing; the load still
// succeeds, so the seeded entry stays.
TEST_F(ResultIndexLoadTest, EntriesWithMissingFilesAreDropped) {
    std::string bytes = validBytes();
    std::remove(audioA.c_str());  // audio gone, cache still there
    std::remove(cacheB.c_str());  // cache gone, audio still there
    EXPECT_EQ(load(bytes), (std::map<std::string, std::string>{{"/earlier", "/earlier.txt"}}));
}

// When a key repeats, the value read first stays and the later one is ignored.
TEST_F(ResultIndexLoadTest, FirstOfTwoEqualKeysWins) {
    std::string bytes = kHeader + be32(2) + entryBytes(audioA, cacheA) + entryBytes(audioA, cacheB);
    EXPECT_EQ(load(bytes).at(audioA), cacheA);
}

// The count decides how many entries are read; the bytes of the second entry are ignored without
// an error.
TEST_F(ResultIndexLoadTest, CountBelowTheEntriesReadsOnlyThatMany) {
    std::string bytes = kHeader + be32(1) + entryBytes(audioA, cacheA) + entryBytes(audioB, cacheB);
    auto entries = load(bytes);
    EXPECT_EQ(entries.count(audioA), 1u);
    EXPECT_EQ(entries.count(audioB), 0u);
}

#ifndef _WIN32
// Nothing to read is reported and changes nothing; a named pipe in the index's place
// must not block (the alarm ends the test program if it does).
TEST_F(ResultIndexLoadTest, UnreadableIndexIsReportedAndChangesNothing) {
    // Opening a named pipe for reading would wait for a writer, so loadFromFile must return
    // instead of blocking.
    const std::string pipe = dir.file("pipe.dat");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string folder = dir.file("folder.dat");
    std::filesystem::create_directory(folder);
    for (const std::string& path : {dir.file("none.dat"), pipe, folder}) {
        ResultIndex index;
        index.entries["/k"] = "/v";
        std::string error;
        alarm(10);
        EXPECT_FALSE(loadFromFile(path, index, error)) << path;
        // The alarm is cancelled after each path so it cannot fire during a later step.
        alarm(0);
        // A missing file, a pipe and a directory all give the same open error, and unlike a
        // damaged index they leave the one existing entry in place.
        EXPECT_EQ(error, "Cannot open file <" + path + "> for reading.");
        EXPECT_EQ(index.entries.size(), 1u) << path;
    }
}
#endif

// Keys are inserted out of order to show that the sorted save still loads back into an equal map.
TEST_F(ResultIndexLoadTest, SavedIndexLoadsBack) {
    ResultIndex saved;
    saved.entries[audioB] = cacheB;
    saved.entries[audioA] = cacheA;
    std::string error;
    ASSERT_TRUE(saveToFile(dir.file("index.dat"), saved, error));
    ResultIndex loaded;
    ASSERT_TRUE(loadFromFile(dir.file("index.dat"), loaded, error));
    EXPECT_EQ(loaded.entries, saved.entries);
}

}  // namespace
}  // namespace kalderin
