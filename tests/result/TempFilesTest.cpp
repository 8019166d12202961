// Cache file names: the audio file's name in the engine's temporary directory,
// with a suffix from the library-wide counter when the name is taken.
#include "result/TempFiles.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/Platform.h"
#include "tests/support/TestFiles.h"

namespace kalderin {
namespace {

// Naming state of the test's own, pointed at a scratch folder.
class CacheNameTest : public ::testing::Test {
protected:
    // Each test names cache files in its own scratch folder, so files from other tests cannot make
    // a name look taken.
    void SetUp() override { naming_.engineTempDir = dir_.path(); }
    // The cache text file comes into being when the text is written.
    void take(const std::string& path) { testsupport::writeFile(path, "{0, C}"); }

    testsupport::ScratchDir dir_;
    TempFileNaming naming_;
};

// The first call takes the plain name; once that file exists, the same base name from another
// folder collides and gets the counter's next value, 1 from a fresh naming state.
TEST_F(CacheNameTest, SameNameInTwoFoldersGetsASuffix) {
    std::string first = cacheFileNameFor(naming_, "/music/a/song.mp3");
    EXPECT_EQ(first, dir_.file("song.txt"));
    EXPECT_FALSE(platform::fileExists(first)) << "only the name is reserved, no file is left behind";
    take(first);
    std::string second = cacheFileNameFor(naming_, "/music/b/song.mp3");
    EXPECT_EQ(second, dir_.file("song1.txt"));
}

// A key ending in a separator has an empty name part, which becomes "0".
TEST_F(CacheNameTest, KeyWithoutFileNameGivesZero) {
    EXPECT_EQ(cacheFileNameFor(naming_, "/music/a/"), dir_.file("0.txt"));
}

// Worked case: counter 6 and song.txt taken → song7 (counter 7); other.txt taken → other8 (counter
// 8); fresh.txt free → no suffix and the counter stays 8. One counter serves all names.
TEST_F(CacheNameTest, CounterIsSharedAcrossNames) {
    take(dir_.file("song.txt"));
    take(dir_.file("other.txt"));
    naming_.tempNameCounter = 6;
    EXPECT_EQ(cacheFileNameFor(naming_, "/m/song.mp3"), dir_.file("song7.txt"));
    EXPECT_EQ(cacheFileNameFor(naming_, "/m/other.wav"), dir_.file("other8.txt"));
    EXPECT_EQ(cacheFileNameFor(naming_, "/m/fresh.wav"), dir_.file("fresh.txt"));
    EXPECT_EQ(naming_.tempNameCounter, 8);
}

// From 9999 the collision raises the counter to 10000, which throws; the raised value is kept, so
// the next collision gives 10001.
TEST_F(CacheNameTest, TenThousandthCollisionFailsOnce) {
    take(dir_.file("song.txt"));
    naming_.tempNameCounter = 9999;
    try {
        cacheFileNameFor(naming_, "/m/song.mp3");
        FAIL() << "expected an error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Too many temporary files");
    }
    EXPECT_EQ(naming_.tempNameCounter, 10000);
    // The test fires on equality only: later collisions go on counting.
    EXPECT_EQ(cacheFileNameFor(naming_, "/m/song.mp3"), dir_.file("song10001.txt"));
}

// The temporary folder does not exist, so reserving the name fails; the exact error text is
// checked.
TEST_F(CacheNameTest, UncreatableNameFails) {
    naming_.engineTempDir = dir_.file("missing");
    try {
        cacheFileNameFor(naming_, "/m/song.mp3");
        FAIL() << "expected an error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Can not create temporary file");
    }
}

// Uses tempFileDir rather than engineTempDir; the FileRef is flagged to delete its file, and once
// the TPtr leaves the block the file written at its path must be gone.
TEST_F(CacheNameTest, UniqueTempFileIsRemovedWithItsHolder) {
    naming_.tempFileDir = dir_.path();
    std::string path;
    {
        TPtr<FileRef> file = makeUniqueTempFile(naming_, "scratch", "tmp");
        ASSERT_TRUE(file);
        EXPECT_TRUE(file->deleteOnDestroy);
        path = file->path();
        EXPECT_EQ(path, dir_.file("scratch.tmp"));
        take(path);
    }
    EXPECT_FALSE(platform::fileExists(path));
}

// A trailing separator on tempFileDir must not appear twice: the result has to equal
// dir_.file("0.txt").
TEST_F(CacheNameTest, EmptyBaseBecomesZero) {
    naming_.tempFileDir = dir_.path() + platform::kPathSeparator;
    EXPECT_EQ(makeUniqueTempFile(naming_, "", "txt")->path(), dir_.file("0.txt"));
}

// With no folder set, names resolve in the current directory; the process id in the base name
// keeps files left there by other runs from making the name look taken.
TEST_F(CacheNameTest, NoDirectoryMeansCurrentDirectory) {
    naming_.engineTempDir.clear();
    std::string name = "kalderin-cache-name-" + std::to_string(platform::processId());
    std::string path = cacheFileNameFor(naming_, "/m/" + name + ".mp3");
    EXPECT_EQ(path, platform::currentDirectory() + platform::kPathSeparator + name + ".txt");
}

struct NamePartCase {
    const char* path;
    const char* name;
};

class FileNamePartTest : public ::testing::TestWithParam<NamePartCase> {};

TEST_P(FileNamePartTest, NameWithoutDirectoryAndExtension) {
    EXPECT_EQ(fileNamePart(GetParam().path), GetParam().name);
}

// Only the last dot of the final component starts the extension (song.tar.gz → song.tar), dots in
// folder names are ignored, a name that is only an extension gives "", and case is kept.
INSTANTIATE_TEST_SUITE_P(Table, FileNamePartTest,
                         ::testing::Values(NamePartCase{"/a/b/song.mp3", "song"}, NamePartCase{"song.mp3", "song"},
                                           NamePartCase{"/a/b/song.tar.gz", "song.tar"},
                                           NamePartCase{"/a/b/song", "song"}, NamePartCase{"/a/b.dir/song", "song"},
                                           NamePartCase{"/a/b/", ""}, NamePartCase{"/a/.mp3", ""},
                                           NamePartCase{"/a/Song.MP3", "Song"}, NamePartCase{"", ""}));

}  // namespace
}  // namespace kalderin
