// What the exports do, called in-process: registering a result, the store
// lookups, progress and cancellation.
#include "api/Engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "analysis/NoteTrack.h"
#include "api/EngineState.h"
#include "api/ProgressState.h"
#include "platform/Platform.h"
#include "tests/support/TestFiles.h"

namespace kalderin {
namespace {

// Name of the index file inside the engine's temporary directory; SetUp points indexFilePath at it
// within the scratch folder, so the tests that expect no save look for it there.
const char* kIndexName = "Kalderin_A795406A13D349d8BD4C02F21A68D2C7.dat";

// Gives the engine a fresh temporary directory and an empty store, and puts the
// engine-wide state back afterwards.
class EngineTest : public ::testing::Test {
protected:
    static constexpr char kSep = platform::kPathSeparator;
    std::string musicFile(const std::string& name) const { return dir.file("music") + kSep + name; }
    // Saves the engine-wide fields the tests change, then empties the store and moves the
    // temporary directory and index file into the scratch folder; the name counter restarts at 0,
    // so the first result for song.mp3 is song.txt and the next one song1.txt.
    void SetUp() override {
        EngineState& e = engine();
        saved_.entries = e.resultIndex.entries;
        saved_.indexFilePath = e.indexFilePath;
        saved_.engineTempDir = e.engineTempDir;
        saved_.tempFileDir = e.tempFileDir;
        saved_.counter = e.tempNameCounter;
        saved_.total = progress().progressTotal;
        e.resultIndex.entries.clear();
        e.resultIndex.unsaved.clear();
        tempDir = dir.file("temp");
        ASSERT_TRUE(std::filesystem::create_directory(tempDir));
        ASSERT_TRUE(std::filesystem::create_directory(dir.file("music")));
        e.engineTempDir = tempDir;
        e.indexFilePath = tempDir + kSep + kIndexName;
        e.tempNameCounter = 0;
        progress().progressCounter = 0;
        progress().cancelRequested = 0;
    }
    // Only the entries are restored; the unsaved list is cleared, and the progress counter and
    // cancel request go back to 0 whatever the test left.
    void TearDown() override {
        EngineState& e = engine();
        e.resultIndex.entries = saved_.entries;
        e.resultIndex.unsaved.clear();
        e.indexFilePath = saved_.indexFilePath;
        e.engineTempDir = saved_.engineTempDir;
        e.tempFileDir = saved_.tempFileDir;
        e.tempNameCounter = saved_.counter;
        progress().progressTotal = saved_.total;
        progress().progressCounter = 0;
        progress().cancelRequested = 0;
    }

    // The example track: ticks of 11025 samples with codes 14, 14, 21, -1, 2.
    static void fillExample(NoteTrack& track) {
        track.setBeatMapEntry(0, 11025, 1, 2, 0, 0);
        track.chords = {14, 14, 21, -1, 2};
    }
    std::string indexPath() const { return engine().indexFilePath; }

    testsupport::ScratchDir dir;
    std::string tempDir;

private:
    struct {
        std::map<std::string, std::string> entries;
        std::string indexFilePath, engineTempDir, tempFileDir;
        int32_t counter = 0;
        int32_t total = 100;
    } saved_;
};

TEST_F(EngineTest, StoreResultRegistersWritesAndSaves) {
    std::string key = musicFile("song.mp3");
    testsupport::writeFile(key, "audio");
    NoteTrack track;
    fillExample(track);

    ASSERT_EQ(storeResult(key, track), 0);

    std::string cache = tempDir + kSep + "song.txt";
    EXPECT_EQ(engine().resultIndex.entries, (std::map<std::string, std::string>{{key, cache}}));
    // By the expected text, the five ticks fall at 0, 0.5, 1, 1.5 and 2: the repeated 14 adds no
    // entry, and -1 gives an entry with an empty name.
    EXPECT_EQ(testsupport::readFile(cache), "{0, C}{1, G}{1.5, }{2, c}");
    // The index file is expected to be a 16-byte header followed by each stored string with four
    // bytes in front of it.
    EXPECT_EQ(platform::fileSize(indexPath()), static_cast<int64_t>(16 + (4 + key.size()) + (4 + cache.size())));

    ResultIndex reread;
    std::string error;
    // Reading the file back gives the same map the engine holds, so the save wrote the whole
    // store.
    ASSERT_TRUE(loadFromFile(indexPath(), reread, error));
    EXPECT_EQ(reread.entries, engine().resultIndex.entries);
    EXPECT_STREQ(getSequence(key), "{0, C}{1, G}{1.5, }{2, c}");
}

TEST_F(EngineTest, SecondSongOfTheSameNameGetsItsOwnFile) {
    std::string first = musicFile("song.mp3");
    std::string second = musicFile(std::string("other") + kSep + "song.mp3");
    NoteTrack a, b;
    fillExample(a);
    b.setBeatMapEntry(0, 22050, 1, 2, 0, 0);
    b.chords = {-1, 12};
    // Both songs exist: a save keeps only entries whose files are there.
    std::filesystem::create_directory(dir.file("music") + kSep + "other");
    testsupport::writeFile(first, "audio");
    testsupport::writeFile(second, "audio");
    ASSERT_EQ(storeResult(first, a), 0);
    ASSERT_EQ(storeResult(second, b), 0);
    EXPECT_EQ(engine().resultIndex.entries.at(first), tempDir + kSep + "song.txt");
    // The name song.txt is taken, so the counter gives song1.txt, and each song keeps its own
    // text.
    EXPECT_EQ(engine().resultIndex.entries.at(second), tempDir + kSep + "song1.txt");
    EXPECT_STREQ(getSequence(second), "{1, A#}");
    EXPECT_STREQ(getSequence(first), "{0, C}{1, G}{1.5, }{2, c}");
    std::string cache1 = tempDir + kSep + "song.txt", cache2 = tempDir + kSep + "song1.txt";
    // 16 header bytes, then 4 + 4 prefix bytes for the two strings of each entry.
    EXPECT_EQ(platform::fileSize(indexPath()),
              static_cast<int64_t>(16 + 8 + first.size() + cache1.size() + 8 + second.size() + cache2.size()));
}

TEST_F(EngineTest, EmptyResultIsAnEmptyText) {
    std::string key = musicFile("quiet.wav");
    NoteTrack track;
    track.chords = {-1, -1, -1};
    // No audio file is written here, and storeResult is still expected to return 0.
    ASSERT_EQ(storeResult(key, track), 0);
    // All codes are -1, so the cache file is empty, and the lookup gives an empty string rather
    // than null.
    EXPECT_EQ(platform::fileSize(tempDir + kSep + "quiet.txt"), 0);
    const char* text = getSequence(key);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
}

TEST_F(EngineTest, NamingFailureRegistersNothing) {
    // With song.txt already taken and the counter at 9999, naming is expected to fail by throwing,
    // and nothing may be registered or saved.
    testsupport::writeFile(tempDir + kSep + "song.txt", "earlier");
    engine().tempNameCounter = 9999;
    NoteTrack track;
    fillExample(track);
    EXPECT_THROW(storeResult(musicFile("song.mp3"), track), std::runtime_error);
    EXPECT_TRUE(engine().resultIndex.entries.empty());
    EXPECT_FALSE(platform::fileExists(indexPath()));
}

TEST_F(EngineTest, KnownKeyWithItsCacheFileIsAlreadyDone) {
    std::string key = musicFile("song.mp3");
    std::string cache = tempDir + kSep + "song.txt";
    testsupport::writeFile(cache, "{0, C}");
    engine().resultIndex.entries[key] = cache;
    // A known key whose cache file exists returns 1 without analysing or saving.
    EXPECT_EQ(processFile(key), 1);
    EXPECT_EQ(engine().resultIndex.entries.at(key), cache);
    EXPECT_FALSE(platform::fileExists(indexPath())) << "nothing is rewritten for a known key";
}

TEST_F(EngineTest, KnownKeyWhoseCacheFileWentIsAnalysedAgain) {
    // The audio file does not exist either, so the new analysis cannot succeed.
    std::string key = musicFile("gone.wav");
    engine().resultIndex.entries[key] = tempDir + kSep + "gone.txt";
    // The cache file is missing, so the key is analysed again; the audio cannot be opened, which
    // gives -2 and drops the old entry.
    EXPECT_EQ(processFile(key), -2);
    EXPECT_EQ(engine().resultIndex.entries.count(key), 0u);
    EXPECT_STREQ(getSequence(key), "");
}

TEST_F(EngineTest, LookupsGoThroughTheAnalysisKey) {
    std::string key = musicFile("song.mp3");
    testsupport::writeFile(key, "audio");
    NoteTrack track;
    fillExample(track);
    ASSERT_EQ(storeResult(analysisKey(key), track), 0);

    // Results are copied into strings and the old directory is restored before any check runs.
    std::string saved = platform::currentDirectory();
    ASSERT_EQ(chdir(dir.file("music").c_str()), 0);
    // The relative, dotted path with a doubled slash reaches the same key, so processFile finds
    // the stored result and returns 1.
    int code = processFile("./../music//song.mp3");
    std::string viaRelative = getSequence("song.mp3");
    // Keys keep their case, so a name that differs only in case finds nothing.
    std::string otherCase = getSequence("Song.mp3");
    ASSERT_EQ(chdir(saved.c_str()), 0);

    EXPECT_EQ(code, 1);
    EXPECT_EQ(viaRelative, "{0, C}{1, G}{1.5, }{2, c}");
    EXPECT_EQ(otherCase, "");
}

TEST_F(EngineTest, UnknownPathsRegisterNothing) {
    testsupport::writeFile(musicFile("notes.xyz"), "not audio");
    struct Case {
        std::string path;
        int code;
    } cases[] = {
        {musicFile("missing.wav"), -2},  // cannot open
        {musicFile("notes.xyz"), -3},    // unsupported type
    };
    for (const auto& c : cases) {
        // The counter is set to 77 before each call to show that processFile puts progress back to
        // 0 on failure too.
        progress().progressCounter = 77;
        EXPECT_EQ(processFile(c.path), c.code) << c.path;
        EXPECT_EQ(progress().progressCounter, 0) << c.path;
        EXPECT_STREQ(getSequence(c.path), "") << c.path;
    }
    EXPECT_TRUE(engine().resultIndex.entries.empty());
    EXPECT_FALSE(platform::fileExists(indexPath()));
}

TEST_F(EngineTest, ProgressIsZeroAfterEveryReturn) {
    std::string known = musicFile("known.mp3");
    testsupport::writeFile(tempDir + kSep + "known.txt", "{0, C}");
    engine().resultIndex.entries[known] = tempDir + kSep + "known.txt";
    // With total 350, a counter left at 200 would read 57 percent (20000 / 350, floored); every
    // return must leave 0 instead.
    progress().progressTotal = 350;
    for (const std::string& path : {known, musicFile("missing.wav")}) {
        progress().progressCounter = 200;
        processFile(path);
        EXPECT_EQ(processPercents(), 0) << path;
    }
}

TEST_F(EngineTest, FailedLookupKeepsTheLastText) {
    std::string key = musicFile("song.mp3");
    NoteTrack track;
    fillExample(track);
    ASSERT_EQ(storeResult(key, track), 0);
    const char* text = getSequence(key);
    // The failed lookup returns its empty string from elsewhere: text still reads the song's
    // sequence afterwards.
    EXPECT_STREQ(getSequence(musicFile("none.mp3")), "");
    EXPECT_STREQ(text, "{0, C}{1, G}{1.5, }{2, c}") << "a lookup that finds nothing leaves the buffer alone";

    // Once the cache file is gone the lookup fails in the same way, and the earlier text still
    // stays in place.
    std::remove((tempDir + kSep + "song.txt").c_str());
    EXPECT_STREQ(getSequence(key), "");
    EXPECT_STREQ(text, "{0, C}{1, G}{1.5, }{2, c}");
}

#ifndef _WIN32
// A cache name that is not a plain file cannot be read: the lookup fails like
// any other, and neither blocks nor touches the text handed out before.
TEST_F(EngineTest, CacheNameThatIsNotAFileGivesNothing) {
    std::string key = musicFile("song.mp3");
    NoteTrack track;
    fillExample(track);
    ASSERT_EQ(storeResult(key, track), 0);
    const char* text = getSequence(key);

    std::string folder = tempDir + kSep + "folder.txt";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    std::string fifo = tempDir + kSep + "fifo.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The entries are set directly, so these keys point at a directory and a pipe without any
    // analysis.
    engine().resultIndex.entries[musicFile("folder.mp3")] = folder;
    engine().resultIndex.entries[musicFile("fifo.mp3")] = fifo;

    EXPECT_STREQ(getSequence(musicFile("folder.mp3")), "");
    EXPECT_STREQ(text, "{0, C}{1, G}{1.5, }{2, c}");
    // Opening a pipe for reading waits for a writer; run it where a hang can be cut short.
    pid_t pid = fork();
    if (pid == 0) {
        // If opening the pipe blocks, the alarm ends the child by signal after five seconds, and
        // WIFEXITED then fails the check.
        alarm(5);
        // _exit leaves the child without running the exit handling it copied from the parent;
        // status 0 means the lookup came back empty.
        _exit(std::string(getSequence(musicFile("fifo.mp3"))).empty() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}
#endif

TEST_F(EngineTest, CancelWithoutAnalysisIsClearedByTheNextCall) {
    // A cancel request with no analysis running still makes checkCancel throw.
    cancelProcess();
    try {
        checkCancel();
        FAIL() << "a requested cancel must be noticed by the check";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "The operation was canceled by user.");
    }
    // A processFile call, even one that cannot open its file, clears the request and installs
    // checkCancel as the cancel check.
    processFile(musicFile("missing.wav"));
    EXPECT_EQ(progress().cancelCheck, &checkCancel);
    EXPECT_NO_THROW(checkCancel());
}

struct PercentCase {
    int32_t counter;
    int32_t total;
    int percent;
};

// Deriving from EngineTest puts the progress total back after each case.
class PercentTest : public EngineTest, public ::testing::WithParamInterface<PercentCase> {};

TEST_P(PercentTest, CounterOverTotal) {
    progress().progressCounter = GetParam().counter;
    progress().progressTotal = GetParam().total;
    EXPECT_EQ(processPercents(), GetParam().percent);
}

// 349 of 350 is 99.7, floored to 99; counters above the total cap at 100; a negative counter and a
// total of 0 or below give 0; a counter at the int32 maximum must still give 100, and its product
// with 100 does not fit in 32 bits.
INSTANTIATE_TEST_SUITE_P(Table, PercentTest,
                         ::testing::Values(PercentCase{0, 100, 0}, PercentCase{175, 350, 50},
                                           PercentCase{349, 350, 99},  // floor, not rounding
                                           PercentCase{350, 350, 100}, PercentCase{400, 350, 100},
                                           PercentCase{-5, 350, 0}, PercentCase{10, 0, 0}, PercentCase{10, -1, 0},
                                           PercentCase{2147483647, 350, 100}));

}  // namespace
}  // namespace kalderin
