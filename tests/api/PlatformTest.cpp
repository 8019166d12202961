// The platform layer's private temporary directory and full path names, and the
// start-up that builds on them.
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "api/Engine.h"
#include "api/EngineState.h"
#include "platform/posix/PrivateFolder.h"
#include "tests/support/TestFiles.h"

namespace {

// Sets TMPDIR for one test and puts the old value back.
class TmpDirOverride {
public:
    // Remembers whether TMPDIR was set at all, so the destructor can unset it rather than leave an
    // empty value behind, which the candidates test treats differently from a path.
    explicit TmpDirOverride(const std::string& value) {
        const char* old = std::getenv("TMPDIR");
        if (old) saved_ = old;
        hadValue_ = old != nullptr;
        setenv("TMPDIR", value.c_str(), 1);
    }
    ~TmpDirOverride() {
        if (hadValue_)
            setenv("TMPDIR", saved_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

private:
    std::string saved_;
    bool hadValue_ = false;
};

// Folder name the engine is expected to use: kalderin- and the effective user id, for example
// kalderin-1000 for user 1000.
std::string privateName() { return "kalderin-" + std::to_string(geteuid()); }

// The private folder in `parent` alone, without the system folders after it.
std::optional<std::string> privateFolderOnlyIn(const std::string& parent) {
    // With a single candidate, a refused folder cannot be hidden by a fallback to /tmp or
    // /var/tmp.
    return platform::posix::privateFolderIn({parent}, privateName());
}

TEST(EngineTemporaryDirectory, CreatedPrivateInTmpdir) {
    testsupport::ScratchDir tmp;
    // A trailing slash in TMPDIR must not leave a doubled slash in the result.
    TmpDirOverride env(tmp.path() + "/");
    auto dir = platform::engineTemporaryDirectory();
    ASSERT_TRUE(dir.has_value());
    EXPECT_EQ(*dir, tmp.file(privateName()));
    struct stat st{};
    // lstat is used so that a symlink would show up as a link and not as its target.
    ASSERT_EQ(lstat(dir->c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
}

// Cache file names are stored in the index and read back by later runs, which
// may start in another directory: the folder must be an absolute path.
TEST(EngineTemporaryDirectory, RelativeTmpdirGivesAnAbsoluteFolder) {
    testsupport::ScratchDir tmp;
    std::string saved = platform::currentDirectory();
    ASSERT_EQ(chdir(tmp.path().c_str()), 0);
    std::string cwd = platform::currentDirectory();
    ASSERT_EQ(mkdir("rel", 0700), 0);
    std::optional<std::string> dir;
    {
        // ./rel// is resolved against the current directory at the time of the call, here the
        // scratch folder, and its extra slashes are dropped.
        TmpDirOverride env("./rel//");
        dir = platform::engineTemporaryDirectory();
    }
    ASSERT_EQ(chdir(saved.c_str()), 0);
    EXPECT_EQ(dir, cwd + "/rel/" + privateName());
}

TEST(EngineTemporaryDirectory, ExistingPrivateDirectoryIsReused) {
    testsupport::ScratchDir tmp;
    TmpDirOverride env(tmp.path());
    std::string dir = tmp.file(privateName());
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    testsupport::writeFile(dir + "/kept.txt", "x");
    // An existing folder with mode 0700 is used as it is, and the files already inside it stay.
    EXPECT_EQ(platform::engineTemporaryDirectory(), dir);
    EXPECT_TRUE(platform::fileExists(dir + "/kept.txt"));
}

class SharedModeTest : public ::testing::TestWithParam<mode_t> {};

TEST_P(SharedModeTest, DirectoryOthersCanEnterIsRefused) {
    testsupport::ScratchDir tmp;
    TmpDirOverride env(tmp.path());
    std::string dir = tmp.file(privateName());
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(chmod(dir.c_str(), GetParam()), 0);
    // Any permission bit for group or others, even search alone as in 0701 or 0710, makes the
    // folder unusable.
    EXPECT_FALSE(privateFolderOnlyIn(tmp.path()).has_value());
}

// 01777 adds the sticky bit on top of full access.
INSTANTIATE_TEST_SUITE_P(Modes, SharedModeTest, ::testing::Values(0770, 0755, 0701, 0710, 0777, 01777));

TEST(EngineTemporaryDirectory, SymlinkIsRefused) {
    testsupport::ScratchDir tmp;
    TmpDirOverride env(tmp.path());
    std::string target = tmp.file("elsewhere");
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    // The name is a link to a folder with mode 0700; the link itself is refused rather than
    // followed.
    ASSERT_EQ(symlink(target.c_str(), tmp.file(privateName()).c_str()), 0);
    EXPECT_FALSE(privateFolderOnlyIn(tmp.path()).has_value());
}

TEST(EngineTemporaryDirectory, PlainFileIsRefused) {
    testsupport::ScratchDir tmp;
    TmpDirOverride env(tmp.path());
    testsupport::writeFile(tmp.file(privateName()), "x");
    EXPECT_FALSE(privateFolderOnlyIn(tmp.path()).has_value());
}

TEST(EngineTemporaryDirectory, SomeoneElsesDirectoryIsRefused) {
    // Changing a folder's owner needs root, so the test is skipped for other users.
    if (geteuid() != 0) GTEST_SKIP() << "needs the right to give a directory away";
    testsupport::ScratchDir tmp;
    TmpDirOverride env(tmp.path());
    std::string dir = tmp.file(privateName());
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    // The folder goes to another user id and group id and keeps mode 0700.
    ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(privateFolderOnlyIn(tmp.path()).has_value());
}

TEST(EngineTemporaryDirectory, MissingFolderCannotHoldIt) {
    testsupport::ScratchDir tmp;
    // A parent folder that does not exist gives no result.
    EXPECT_FALSE(privateFolderOnlyIn(tmp.file("missing")).has_value());
}

TEST(EngineTemporaryDirectory, TheFirstFolderThatCanHoldItWins) {
    testsupport::ScratchDir tmp;
    const std::string missing = tmp.file("missing");
    const std::string plainFile = tmp.file("file");
    testsupport::writeFile(plainFile, "x");
    const std::string shared = tmp.file("shared");
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    // mkdir's mode is reduced by the umask, so chmod sets 0777 afterwards.
    ASSERT_EQ(mkdir((shared + "/" + privateName()).c_str(), 0777), 0);
    ASSERT_EQ(chmod((shared + "/" + privateName()).c_str(), 0777), 0);
    const std::string good = tmp.file("good");
    const std::string later = tmp.file("later");
    ASSERT_EQ(mkdir(good.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(later.c_str(), 0700), 0);
    // Candidates are tried in order: the missing folder, the plain file and the folder whose
    // private folder is shared are passed over, and good wins with its trailing slashes dropped.
    EXPECT_EQ(platform::posix::privateFolderIn({missing, plainFile, shared, good + "//", later}, privateName()),
              good + "/" + privateName());
    // The search stops at the first usable candidate, so no private folder is made in later.
    EXPECT_FALSE(platform::fileExists(later + "/" + privateName()));
    // When no candidate is usable, the result is empty.
    EXPECT_FALSE(platform::posix::privateFolderIn({missing, plainFile, shared}, privateName()).has_value());
}

TEST(EngineTemporaryDirectory, CandidatesAreTmpdirThenTheSystemFolders) {
    {
        TmpDirOverride env("/some/where//");
        // TMPDIR comes first with its trailing slashes removed, then /tmp and /var/tmp.
        EXPECT_EQ(platform::posix::temporaryFolderCandidates(),
                  (std::vector<std::string>{"/some/where", "/tmp", "/var/tmp"}));
    }
    TmpDirOverride env("");
    // An empty TMPDIR adds no candidate.
    EXPECT_EQ(platform::posix::temporaryFolderCandidates(), (std::vector<std::string>{"/tmp", "/var/tmp"}));
}

// A TMPDIR that names no usable folder must not send the cache files into the
// host's current directory while the system's own temporary folders can hold them.
TEST(EngineTemporaryDirectory, UnusableTmpdirGivesWayToTheSystemFolders) {
    testsupport::ScratchDir tmp;
    // The expected result is whatever the system folders give on this machine; where they give
    // nothing, the test is skipped.
    const auto system = platform::posix::privateFolderIn({"/tmp", "/var/tmp"}, privateName());
    if (!system) GTEST_SKIP() << "neither /tmp nor /var/tmp can hold a private folder here";
    // A missing TMPDIR, or one whose parent is missing, is not created; both cases fall through to
    // the system folders.
    for (const std::string& tmpdir : {tmp.file("missing"), tmp.file("missing/deeper")}) {
        TmpDirOverride env(tmpdir);
        EXPECT_EQ(platform::engineTemporaryDirectory(), system) << tmpdir;
    }
    const std::string shared = tmp.file(privateName());
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    // A private folder with mode 0755 in TMPDIR is refused, and the system folder is chosen
    // instead.
    ASSERT_EQ(chmod(shared.c_str(), 0755), 0);
    TmpDirOverride env(tmp.path());
    EXPECT_EQ(platform::engineTemporaryDirectory(), system);
}

// Start-up on top of the platform layer; restores the engine's paths afterwards.
class LibraryAttachTest : public ::testing::Test {
protected:
    // onLibraryAttach overwrites these engine fields, so they are saved before each test and put
    // back after it.
    void SetUp() override {
        auto& e = kalderin::engine();
        savedIndexPath_ = e.indexFilePath;
        savedTempDir_ = e.engineTempDir;
        savedEntries_ = e.resultIndex.entries;
        e.resultIndex.entries.clear();
    }
    void TearDown() override {
        auto& e = kalderin::engine();
        e.indexFilePath = savedIndexPath_;
        e.engineTempDir = savedTempDir_;
        e.resultIndex.entries = savedEntries_;
    }

private:
    std::string savedIndexPath_, savedTempDir_;
    std::map<std::string, std::string> savedEntries_;
};

TEST_F(LibraryAttachTest, UsesThePrivateDirectoryAndLoadsItsIndex) {
    testsupport::ScratchDir tmp;
    TmpDirOverride env(tmp.path());
    std::string dir = tmp.file(privateName());
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    // The audio file is written so that the entry has both of its files when the index is loaded.
    testsupport::writeFile(tmp.file("song.mp3"), "x");
    testsupport::writeFile(dir + "/song.txt", "{0, C}");
    kalderin::ResultIndex index;
    index.entries[tmp.file("song.mp3")] = dir + "/song.txt";
    std::string error;
    ASSERT_TRUE(kalderin::saveToFile(dir + "/Kalderin_A795406A13D349d8BD4C02F21A68D2C7.dat", index, error));

    // Start-up finds the private folder in TMPDIR, points the index path into it and loads the
    // saved entries.
    kalderin::onLibraryAttach();
    auto& e = kalderin::engine();
    EXPECT_EQ(e.engineTempDir, dir);
    EXPECT_EQ(e.indexFilePath, dir + "/Kalderin_A795406A13D349d8BD4C02F21A68D2C7.dat");
    EXPECT_EQ(e.resultIndex.entries, index.entries);
}

TEST_F(LibraryAttachTest, UnsafeTmpdirGivesWayToTheSystemFolders) {
    testsupport::ScratchDir tmp;
    const auto system = platform::posix::privateFolderIn({"/tmp", "/var/tmp"}, privateName());
    if (!system) GTEST_SKIP() << "neither /tmp nor /var/tmp can hold a private folder here";
    TmpDirOverride env(tmp.path());
    std::string dir = tmp.file(privateName());
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    // Mode 0777 makes the TMPDIR folder unusable, so start-up moves to the system folder and its
    // index file.
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    kalderin::onLibraryAttach();
    auto& e = kalderin::engine();
    EXPECT_EQ(e.engineTempDir, *system);
    EXPECT_EQ(e.indexFilePath, *system + "/Kalderin_A795406A13D349d8BD4C02F21A68D2C7.dat");
}

// Runs a test inside a known current directory and returns to the old one.
class FullPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = platform::currentDirectory();
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
        cwd_ = platform::currentDirectory();  // with any links of the scratch path resolved
    }
    void TearDown() override { ASSERT_EQ(chdir(saved_.c_str()), 0); }

    testsupport::ScratchDir dir_;
    std::string cwd_;

private:
    std::string saved_;
};

TEST_F(FullPathTest, Table) {
    // Parent of the scratch folder, which is where ../up.mp3 should resolve.
    std::string parent = cwd_.substr(0, cwd_.rfind('/'));
    // Names are resolved by text alone: . is dropped, .. removes the part before it and stays at /
    // at the root, repeated slashes become one, case is kept, and a trailing slash survives unless
    // a . follows it, as /x/y/. gives /x/y. Paths that do not exist resolve the same way.
    const std::pair<std::string, std::string> cases[] = {
        {"song.mp3", cwd_ + "/song.mp3"},
        {"./song.mp3", cwd_ + "/song.mp3"},
        {"a/../song.mp3", cwd_ + "/song.mp3"},
        {"a//b///c.mp3", cwd_ + "/a/b/c.mp3"},
        {"../up.mp3", parent + "/up.mp3"},
        {cwd_ + "/song.mp3", cwd_ + "/song.mp3"},
        {"/x/./y/../z.MP3", "/x/z.MP3"},
        {"//x//y", "/x/y"},
        {"/X/Song.Mp3", "/X/Song.Mp3"},
        {"/x/y/", "/x/y/"},
        {"/x/y//", "/x/y/"},
        {"/x/y/.", "/x/y"},
        {"/x/..", "/"},
        {"/../../a", "/a"},
        {"/", "/"},
        {"a\\b.mp3", cwd_ + "/a\\b.mp3"},  // a backslash is an ordinary character here
        {"does/not/exist.wav", cwd_ + "/does/not/exist.wav"},
    };
    for (const auto& [path, full] : cases) {
        EXPECT_EQ(platform::fullPathName(path), full) << path;
        // analysisKey agrees with fullPathName for every non-empty path in the table.
        EXPECT_EQ(kalderin::analysisKey(path), full) << path;
    }
}

TEST_F(FullPathTest, AnEmptyPathHasNoFullNameAndIsItsOwnKey) {
    // An empty path has no full name, and analysisKey then returns the empty string unchanged.
    EXPECT_EQ(platform::fullPathName(""), std::nullopt);
    EXPECT_EQ(kalderin::analysisKey(""), "");
}

TEST_F(FullPathTest, RelativeAndAbsoluteNamesAreOneKey) {
    testsupport::writeFile(dir_.file("song.mp3"), "x");
    EXPECT_EQ(kalderin::analysisKey("song.mp3"), kalderin::analysisKey(cwd_ + "/song.mp3"));
    // Keys differ by case, so SONG.mp3 is a different key from song.mp3.
    EXPECT_NE(kalderin::analysisKey("song.mp3"), kalderin::analysisKey("SONG.mp3"));
}

}  // namespace
