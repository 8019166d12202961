// Which files a batch gets from its inputs: named files as given, folders walked in
// name order into their subfolders for the engine's audio extensions only.
#include "tools/BatchInputs.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/TestFiles.h"

namespace {

using testsupport::ScratchDir;

TEST(BatchInputs, FoldersGiveTheirAudioFilesInNameOrderAndFilesStayAsGiven) {
    ScratchDir dir;
    const char sep = ScratchDir::kSeparator;
    // One call creates lib, lib/b-sub and lib/b-sub/deeper. The empty folder checks that a
    // subfolder with no files adds nothing.
    std::filesystem::create_directories(dir.file("lib") + sep + "b-sub" + sep + "deeper");
    std::filesystem::create_directories(dir.file("lib") + sep + "empty");
    const std::string lib = dir.file("lib") + sep;
    // "a.WAV" checks that the extension match ignores case. notes.txt, cover.jpg and noext must
    // all be left out of the result.
    for (const std::string& name : std::vector<std::string>{"c.mp3", "a.WAV", "notes.txt", "cover.jpg", "d.aiff", "noext",
                                   std::string("b-sub") + sep + "x.au", std::string("b-sub") + sep + "deeper" + sep + "y.wav"})
        testsupport::writeFile(lib + name, "data");
    const std::string named = dir.file("named.txt");
    testsupport::writeFile(named, "data");

    std::vector<std::string> unreadable;
    const auto files = tool::expandInputs({named, dir.file("lib"), dir.file("missing.wav")}, unreadable);
    // The named file comes first, as given. The folder's files follow in name order, so the b-sub
    // entries fall between "a.WAV" and "c.mp3". Inside b-sub, "deeper/y.wav" comes before "x.au"
    // because 'd' sorts before 'x'. The missing named file is passed through unchanged.
    const std::vector<std::string> expected = {named,
                                               lib + "a.WAV",
                                               lib + "b-sub" + sep + "deeper" + sep + "y.wav",
                                               lib + "b-sub" + sep + "x.au",
                                               lib + "c.mp3",
                                               lib + "d.aiff",
                                               dir.file("missing.wav")};
    EXPECT_EQ(files, expected);
    // The missing file is still not listed as unreadable.
    EXPECT_TRUE(unreadable.empty());
}

}  // namespace
