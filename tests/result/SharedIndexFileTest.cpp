// Merging on save: this process's new entries go over what the file holds, the file's
// entries become known here, and a damaged file is rewritten from what is known.
#include <gtest/gtest.h>

#include "platform/Platform.h"
#include "result/SharedIndexFile.h"
#include "tests/support/TestFiles.h"

namespace {

using testsupport::ScratchDir;

// Fixture giving each test its own scratch folder, an index path inside it and one error string;
// every entry it makes points at files that really exist.
class SharedIndexFile : public ::testing::Test {
protected:
    // An audio file and its cache file, both present so loading keeps the entry.
    std::pair<std::string, std::string> entry(const std::string& name) {
        const std::string key = dir.file(name + ".wav");
        const std::string value = dir.file(name + ".txt");
        testsupport::writeFile(key, "a");
        testsupport::writeFile(value, "{0, C}");
        return {key, value};
    }
    // Reads the file back into a fresh index, so assertions see what was written rather than what
    // saveSharedIndex left in memory; a failed load is a test failure, but the index is still
    // returned so later checks run.
    kalderin::ResultIndex onDisk() {
        kalderin::ResultIndex index;
        std::string error;
        EXPECT_TRUE(kalderin::loadFromFile(path, index, error)) << error;
        return index;
    }
    ScratchDir dir;
    // Declared after dir because members are built in declaration order and this needs the scratch
    // folder to exist already.
    std::string path = dir.file("index.dat");
    std::string error;
};

// The file holds only `theirs`, written with the plain saveToFile; this process holds only `mine`,
// marked unsaved. After the shared save both must be on disk, memory must match the file, and
// unsaved must be empty.
TEST_F(SharedIndexFile, NewEntriesJoinThoseOfAnotherProcess) {
    const auto theirs = entry("theirs");
    const auto mine = entry("mine");
    kalderin::ResultIndex other;
    other.entries.insert(theirs);
    ASSERT_TRUE(kalderin::saveToFile(path, other, error));

    kalderin::ResultIndex index;  // loaded before the other process saved
    index.entries.insert(mine);
    // unsaved lists what this process recorded since loading; only these entries are expected to
    // go over the file's own.
    index.unsaved.insert(mine);
    ASSERT_TRUE(kalderin::saveSharedIndex(path, index, error)) << error;

    const auto written = onDisk();
    EXPECT_EQ(written.entries.size(), 2u);
    EXPECT_EQ(written.entries.at(theirs.first), theirs.second);
    EXPECT_EQ(written.entries.at(mine.first), mine.second);
    EXPECT_EQ(index.entries, written.entries) << "the other's entry is known here now";
    EXPECT_TRUE(index.unsaved.empty());
}

// Two cases in one save: `known` was loaded here but changed on disk by the other process, so the
// file's value must win; `fresh` is unsaved here and points elsewhere on disk, so this process's
// value must win.
TEST_F(SharedIndexFile, OnlyTheNewEntriesOverrideTheFile) {
    const auto known = entry("known");
    const auto redone = entry("redone");
    const auto fresh = entry("fresh");
    // Another process re-analysed `known` into another cache file since this one loaded.
    kalderin::ResultIndex other;
    other.entries[known.first] = redone.second;
    // The file's value for `fresh` is a different cache file that exists, so losing the override
    // would show.
    other.entries[fresh.first] = dir.file("old.txt");
    testsupport::writeFile(dir.file("old.txt"), "{0, G}");
    ASSERT_TRUE(kalderin::saveToFile(path, other, error));

    kalderin::ResultIndex index;
    index.entries.insert(known);
    index.entries.insert(fresh);
    index.unsaved.insert(fresh);
    ASSERT_TRUE(kalderin::saveSharedIndex(path, index, error)) << error;

    const auto written = onDisk();
    EXPECT_EQ(written.entries.at(known.first), redone.second);
    EXPECT_EQ(written.entries.at(fresh.first), fresh.second);
    // The merge also flows back into memory: this process now sees the other's cache file for
    // `known`.
    EXPECT_EQ(index.entries.at(known.first), redone.second);
}

// `loaded` is known here but neither unsaved nor in the file, so it must stay off disk; memory
// must end with three entries: loaded and added from here, other from the file.
TEST_F(SharedIndexFile, KnownEntriesMissingFromTheFileStayKnownButAreNotWritten) {
    const auto loaded = entry("loaded");
    const auto added = entry("added");
    const auto other = entry("other");
    kalderin::ResultIndex theirs;
    theirs.entries.insert(other);
    ASSERT_TRUE(kalderin::saveToFile(path, theirs, error));

    kalderin::ResultIndex index;
    index.entries.insert(loaded);
    index.entries.insert(added);
    index.unsaved.insert(added);
    ASSERT_TRUE(kalderin::saveSharedIndex(path, index, error)) << error;

    EXPECT_EQ(onDisk().entries.count(loaded.first), 0u);
    EXPECT_EQ(index.entries.count(loaded.first), 1u);
    EXPECT_EQ(index.entries.size(), 3u);
}

// Each pass starts from a different file state; whatever the file holds, the save must write the
// unsaved entry and the known ones whose files exist.
TEST_F(SharedIndexFile, AMissingOrDamagedFileIsRewrittenFromWhatIsKnown) {
    // The empty string means no file at all; the other two are written as the file's whole
    // contents, and the trace prints the size (0, 16 or 4) to tell the passes apart.
    for (const std::string& damage : {std::string(), std::string("Kalderin\0\0\0\0\0\0\0\x05", 16), std::string("junk")}) {
        SCOPED_TRACE(damage.size());
        // Clears what the previous pass wrote, so the empty case really starts without a file.
        platform::removeFile(path);
        if (!damage.empty()) testsupport::writeFile(path, damage);
        const auto loaded = entry("loaded");
        const auto added = entry("added");
        kalderin::ResultIndex index;
        index.entries.insert(loaded);
        // `gone` points at files that are never created, so it stands for a known entry whose
        // audio has vanished.
        index.entries[dir.file("gone.wav")] = dir.file("gone.txt");
        index.entries.insert(added);
        index.unsaved.insert(added);
        ASSERT_TRUE(kalderin::saveSharedIndex(path, index, error)) << error;
        const auto written = onDisk();
        EXPECT_EQ(written.entries.size(), 2u) << "entries whose files are gone are left out";
        EXPECT_EQ(written.entries.count(loaded.first), 1u);
        EXPECT_EQ(written.entries.count(added.first), 1u);
    }
}

// After one save a lock file must exist as a plain file beside the index, named by indexLockPath
// as the index path plus .lock.
TEST_F(SharedIndexFile, TheLockFileSitsBesideTheIndex) {
    const auto mine = entry("mine");
    kalderin::ResultIndex index;
    index.entries.insert(mine);
    index.unsaved.insert(mine);
    ASSERT_TRUE(kalderin::saveSharedIndex(path, index, error));
    EXPECT_EQ(kalderin::indexLockPath(path), path + ".lock");
    EXPECT_TRUE(platform::isPlainFile(path + ".lock"));
}

// The index lies in a folder that does not exist, so not even the lock beside it can be made; the
// save must fail with a message and leave `mine` unsaved for a later attempt.
TEST_F(SharedIndexFile, AnUnlockableFolderFailsTheSaveAndKeepsTheEntryUnsaved) {
    const auto mine = entry("mine");
    kalderin::ResultIndex index;
    index.entries.insert(mine);
    index.unsaved.insert(mine);
    // Built with the scratch folder's separator, so the path is well formed and fails only because
    // the folder is missing.
    const std::string nowhere = dir.file("no-such-folder") + ScratchDir::kSeparator + "index.dat";
    EXPECT_FALSE(kalderin::saveSharedIndex(nowhere, index, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(index.unsaved.size(), 1u) << "kept for the next save";
}

}  // namespace
