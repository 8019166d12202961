// The shared library as a host uses it: loaded at run time in a fresh process
// with its own TMPDIR, since start-up reads the result index at load.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "api/Kalderin.h"
#include "result/ResultIndex.h"
#include "tests/support/EngineProcess.h"
#include "tests/support/TestFiles.h"

namespace {

// File name the library reads its index from inside the private folder; tests write the index
// there before the host starts.
const char* kIndexName = "Kalderin_A795406A13D349d8BD4C02F21A68D2C7.dat";

using HostApi = testsupport::EngineApi;

// What the host saw, as "name=value" lines written by the child.
using Report = std::map<std::string, std::string>;
using HostBody = std::function<void(const HostApi&, Report&)>;

// Outcome of one host run; exitCode stays -1 when the child reported failure, so each test's
// ASSERT on it stops the test.
struct HostRun {
    int exitCode = -1;  // 0 when the host ran to its end
    Report report;
};

// Runs a host process that sets TMPDIR (and the working directory when given),
// loads the library, runs `body` and sends its report back.
HostRun runHost(const std::string& tmpdir, const HostBody& body, const std::string& workDir = "") {
    // The child writes one name=value line per entry, sorted by name because Report is a map; a
    // value must hold no newline and a name no '=', or the parent's split cuts them wrongly.
    std::string out = testsupport::runInFreshEngine(
        tmpdir,
        [&](const HostApi& api) {
            Report report;
            body(api, report);
            std::string text;
            for (const auto& [k, v] : report) text += k + "=" + v + "\n";
            return text;
        },
        workDir);
    HostRun run;
    // A reply that begins with kChildFailed marks a child that did not finish; it is recorded as a
    // test failure and the run comes back with exitCode -1.
    if (out.rfind(testsupport::kChildFailed, 0) == 0) {
        ADD_FAILURE() << out;
        return run;
    }
    run.exitCode = 0;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // Each line splits at its first '=', so a value may itself contain '='.
        size_t eq = line.find('=');
        run.report[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return run;
}

// A fresh TMPDIR with the engine's private folder, a music folder and helpers to
// lay down results the way an earlier run of the library would have left them.
class HostLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The private folder is named after the effective user id, and SetUp does not create it,
        // so a test can check whether loading makes it.
        privateDir = tmp.file("kalderin-" + std::to_string(geteuid()));
        music = tmp.file("music");
        ASSERT_EQ(mkdir(music.c_str(), 0700), 0);
    }
    void makePrivateDir(mode_t mode = 0700) {
        // mkdir's mode is masked by the umask, so chmod then sets the wanted mode; 0777 would
        // otherwise arrive as 0755 under a 022 umask.
        ASSERT_EQ(mkdir(privateDir.c_str(), 0700), 0);
        ASSERT_EQ(chmod(privateDir.c_str(), mode), 0);
    }
    // An analysed song: its audio file, its cache text file and its index entry.
    std::string addSong(const std::string& name, const std::string& text) {
        std::string audio = music + "/" + name + ".wav";
        std::string cache = privateDir + "/" + name + ".txt";
        // The audio file holds only text after "RIFF", so analysing it fails and process returns
        // -2 in the tests that reach analysis.
        testsupport::writeFile(audio, "RIFF not really audio");
        testsupport::writeFile(cache, text);
        // Only the in-memory index changes here; saveIndex writes it to the file the library
        // reads.
        index.entries[audio] = cache;
        return audio;
    }
    std::string indexFile() const { return privateDir + "/" + kIndexName; }
    void saveIndex() {
        std::string error;
        ASSERT_TRUE(kalderin::saveToFile(indexFile(), index, error)) << error;
    }

    testsupport::ScratchDir tmp;
    std::string privateDir, music;
    kalderin::ResultIndex index;
};

TEST_F(HostLibraryTest, FreshStoreKnowsNothing) {
    HostRun run = runHost(tmp.path(), [&](const HostApi& api, Report& r) {
        r["percent"] = std::to_string(api.percents());
        const char* seq = api.getSequence((music + "/song.wav").c_str());
        // A null pointer is written as <null> so the report can tell null from an empty string.
        r["sequence"] = seq ? seq : "<null>";
        seq = api.getSequence("relative.mp3");
        r["relative"] = seq ? seq : "<null>";
    });
    ASSERT_EQ(run.exitCode, 0);
    // Unknown paths, absolute or relative, give empty strings rather than null.
    EXPECT_EQ(run.report, (Report{{"percent", "0"}, {"sequence", ""}, {"relative", ""}}));
    // Loading alone made the private folder.
    struct stat st{};
    ASSERT_EQ(lstat(privateDir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Loading created the folder with mode 0700 and no other bits.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(HostLibraryTest, EarlierResultsAreReadBackAtLoad) {
    makePrivateDir();
    std::string song = addSong("song", "{0, C}{1, G}{1.5, }{2, c}");
    std::string quiet = addSong("quiet", "");
    saveIndex();
    HostRun run = runHost(
        tmp.path(),
        [&](const HostApi& api, Report& r) {
            // process returns 1 because the entry was loaded and its cache file exists.
            r["process"] = std::to_string(api.process(song.c_str()));
            r["percent"] = std::to_string(api.percents());
            r["sequence"] = api.getSequence(song.c_str());
            // The host runs in the music folder, so song.wav and ../music/./song.wav both resolve
            // to the stored key; Song.wav does not, since keys keep their case.
            r["relative"] = api.getSequence("song.wav");
            r["dotted"] = api.getSequence("../music/./song.wav");
            r["relativeProcess"] = std::to_string(api.process("./song.wav"));
            r["otherCase"] = api.getSequence("Song.wav");
            const char* empty = api.getSequence(quiet.c_str());
            // The brackets show that the empty text arrives as an empty string, not as null.
            r["quiet"] = empty ? std::string("[") + empty + "]" : "<null>";
        },
        music);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.report, (Report{{"process", "1"},
                                  {"percent", "0"},
                                  {"sequence", "{0, C}{1, G}{1.5, }{2, c}"},
                                  {"relative", "{0, C}{1, G}{1.5, }{2, c}"},
                                  {"dotted", "{0, C}{1, G}{1.5, }{2, c}"},
                                  {"relativeProcess", "1"},
                                  {"otherCase", ""},
                                  {"quiet", "[]"}}));
}

TEST_F(HostLibraryTest, DamagedIndexLeavesTheStoreEmpty) {
    makePrivateDir();
    std::string song = addSong("song", "{0, C}");
    saveIndex();
    const std::string valid = testsupport::readFile(indexFile());
    std::string wrongSignature = valid;
    // By the case labels below, byte 0 lies in the signature, byte 11 in the version and byte 15
    // in the entry count; each copy differs from the valid file in one byte.
    wrongSignature[0] = 'k';
    std::string version1 = valid;
    version1[11] = 1;
    std::string countTooHigh = valid;
    countTooHigh[15] = 2;
    struct Case {
        const char* label;
        std::string bytes;
        bool known;
    } cases[] = {
        {"intact", valid, true},
        {"zero bytes", "", false},
        {"truncated", valid.substr(0, valid.size() - 3), false},
        {"wrong signature", wrongSignature, false},
        {"version 1", version1, false},
        {"count above the entries", countTooHigh, false},
    };
    for (const auto& c : cases) {
        // Each case rewrites the index and starts a fresh host, because the library reads the
        // index when it loads.
        testsupport::writeFile(indexFile(), c.bytes);
        HostRun run = runHost(tmp.path(), [&](const HostApi& api, Report& r) {
            r["sequence"] = api.getSequence(song.c_str());
            r["process"] = std::to_string(api.process(song.c_str()));
        });
        ASSERT_EQ(run.exitCode, 0) << c.label;
        // An index that loads gives the stored text and 1; a damaged one leaves the store empty,
        // so the song is analysed and fails.
        if (c.known) {
            EXPECT_EQ(run.report["sequence"], "{0, C}") << c.label;
            EXPECT_EQ(run.report["process"], "1") << c.label;
        } else {
            EXPECT_EQ(run.report["sequence"], "") << c.label;
            // Not known, so analysed: the stand-in audio ("RIFF" without "WAVE") is bad audio.
            EXPECT_EQ(run.report["process"], "-2") << c.label;
        }
    }
}

TEST_F(HostLibraryTest, EntriesWithMissingFilesAreDroppedAtLoad) {
    makePrivateDir();
    std::string kept = addSong("kept", "{0, C}");
    std::string noAudio = addSong("noaudio", "{0, G}");
    std::string noCache = addSong("nocache", "{0, c}");
    saveIndex();
    // One entry loses its audio file and another its cache file before the host starts.
    std::remove(noAudio.c_str());
    std::string noCacheText = privateDir + "/nocache.txt";
    std::remove(noCacheText.c_str());
    HostRun run = runHost(tmp.path(), [&](const HostApi& api, Report& r) {
        // Bring the missing files back: an entry dropped at load stays unknown.
        testsupport::writeFile(noAudio, "RIFF");
        testsupport::writeFile(noCacheText, "{0, c}");
        r["kept"] = api.getSequence(kept.c_str());
        r["noAudio"] = api.getSequence(noAudio.c_str());
        r["noCache"] = api.getSequence(noCache.c_str());
    });
    ASSERT_EQ(run.exitCode, 0);
    // Both entries stay unknown even though their files are back during the run, so the check on
    // files was made at load, not at lookup.
    EXPECT_EQ(run.report, (Report{{"kept", "{0, C}"}, {"noAudio", ""}, {"noCache", ""}}));
}

TEST_F(HostLibraryTest, CacheFileDeletedAfterLoadIsNotReportedAsKnown) {
    makePrivateDir();
    std::string song = addSong("song", "{0, C}");
    saveIndex();
    HostRun run = runHost(tmp.path(), [&](const HostApi& api, Report& r) {
        // The cache file is removed after load, while its entry is still in the store.
        std::remove((privateDir + "/song.txt").c_str());
        r["process"] = std::to_string(api.process(song.c_str()));
        r["sequence"] = api.getSequence(song.c_str());
        r["percent"] = std::to_string(api.percents());
    });
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.report["process"], "-2");  // analysed again: the stand-in audio is bad audio
    EXPECT_EQ(run.report["sequence"], "");
    // Progress reads 0 after the failed analysis.
    EXPECT_EQ(run.report["percent"], "0");
}

TEST_F(HostLibraryTest, SharedPrivateFolderIsNotTrusted) {
    // The private folder is open to everyone (0777), so the library does not use it and its index
    // is not read.
    makePrivateDir(0777);
    std::string song = addSong("song", "{0, C}");
    saveIndex();
    HostRun run = runHost(
        tmp.path(), [&](const HostApi& api, Report& r) { r["sequence"] = api.getSequence(song.c_str()); },
        music);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.report["sequence"], "");
}

TEST_F(HostLibraryTest, AnUnsafeTmpdirSendsNothingToTheCurrentDirectory) {
    // Mode 0750 gives the group access, so this folder is refused as well.
    makePrivateDir(0750);
    std::string song = addSong("song", "{0, C}");
    saveIndex();
    // The same index file, in the directory the host runs in: the engine must
    // not read it, as it would not write there while the system's temporary
    // folders can hold its own.
    std::string workDir = tmp.file("work");
    ASSERT_EQ(mkdir(workDir.c_str(), 0700), 0);
    // A copy of the same index sits in the host's working directory, and the lookup must still
    // find nothing.
    testsupport::writeFile(workDir + "/" + kIndexName, testsupport::readFile(indexFile()));
    HostRun run = runHost(
        tmp.path(), [&](const HostApi& api, Report& r) { r["sequence"] = api.getSequence(song.c_str()); },
        workDir);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.report["sequence"], "");
}

TEST_F(HostLibraryTest, CallsThatDoNothingLeaveProgressAtZero) {
    makePrivateDir();
    std::string song = addSong("song", "{0, C}");
    saveIndex();
    testsupport::writeFile(music + "/notes.xyz", "text");
    HostRun run = runHost(tmp.path(), [&](const HostApi& api, Report& r) {
        api.cancel();  // no analysis runs: this must not affect the next call
        // The known song returns 1; the cancel made before it does not turn this call into a
        // cancellation.
        r["known"] = std::to_string(api.process(song.c_str()));
        r["knownPercent"] = std::to_string(api.percents());
        r["missing"] = std::to_string(api.process((music + "/missing.wav").c_str()));
        r["missingPercent"] = std::to_string(api.percents());
        r["unknownType"] = std::to_string(api.process((music + "/notes.xyz").c_str()));
        r["unknownTypePercent"] = std::to_string(api.percents());
        r["missingSequence"] = api.getSequence((music + "/missing.wav").c_str());
    });
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.report["known"], "1");
    EXPECT_EQ(run.report["missing"], "-2");      // cannot open
    EXPECT_EQ(run.report["unknownType"], "-3");  // unsupported type
    // Each call leaves progress at 0, whether it found a stored result or failed.
    for (const char* key : {"knownPercent", "missingPercent", "unknownTypePercent"})
        EXPECT_EQ(run.report[key], "0") << key;
    EXPECT_EQ(run.report["missingSequence"], "");
    // Failed calls register nothing: the index file is the one written above.
    kalderin::ResultIndex reread;
    std::string error;
    // The index file still matches what saveIndex wrote, so neither failed call registered or
    // saved anything.
    ASSERT_TRUE(kalderin::loadFromFile(indexFile(), reread, error));
    EXPECT_EQ(reread.entries, index.entries);
}

TEST(HostLibrary, ExportsExactlyTheFourFunctions) {
    // nm -D --defined-only lists the dynamic symbols the library defines; its error output is
    // discarded, so only its exit status reports failure.
    std::string command = "nm -D --defined-only '" + testsupport::engineLibraryPath() + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::map<std::string, std::string> symbols;  // name -> type letter
    char line[1024];
    while (fgets(line, sizeof line, pipe)) {
        std::istringstream fields(line);
        std::string address, type, name;
        // Lines without three fields are skipped; if a name appears twice, the last type is kept.
        if (!(fields >> address >> type >> name)) continue;
        symbols[name] = type;
    }
    // pclose returns nm's exit status, which is 0 when nm listed the library.
    ASSERT_EQ(pclose(pipe), 0) << "nm failed on " << testsupport::engineLibraryPath();
    std::map<std::string, std::string> expected{{"Kalderin_cancel_process", "T"},
                                                {"Kalderin_get_sequence", "T"},
                                                {"Kalderin_process", "T"},
                                                {"Kalderin_process_percents", "T"}};
    // T marks a symbol in the code section; any other defined export, data included, makes the
    // maps differ.
    EXPECT_EQ(symbols, expected);
}

}  // namespace
