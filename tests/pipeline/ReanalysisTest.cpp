// A piece whose cache file goes while the engine is loaded is no longer known:
// the next call analyses it again, returns its text and records the new cache
// file in the index.
#include <gtest/gtest.h>

#include <sstream>

#include "api/EngineState.h"
#include "platform/Platform.h"
#include "result/ResultIndex.h"
#include "tests/support/HostCommand.h"
#include "tests/support/EngineProcess.h"
#include "tests/support/TestFiles.h"
#include "tools/DemoPiece.h"

namespace {

using testsupport::EngineApi;
using testsupport::ScratchDir;

TEST(Reanalysis, APieceWhoseCacheFileWentIsAnalysedAgainAndRecorded) {
    ScratchDir dir;
    tool::PieceSpec spec;
    spec.chords = {"C", "F", "G", "C", "a", "d", "G", "C"};
    const tool::Piece piece = tool::synthesisePiece(spec);
    const std::string path = dir.file("piece.wav");
    ASSERT_TRUE(tool::writeWavFile(path, piece.samples, piece.rate, piece.channels));
    const std::string folder = testsupport::engineFolderIn(dir.path());
    const std::string indexFile = folder + "/" + kalderin::kIndexFileName;
    const std::string gone = folder + "/gone.txt";

    // One engine throughout: its store still names the cache file after the file went.
    const std::string out = testsupport::runInFreshEngine(dir.path(), [&](const EngineApi& api) {
        std::ostringstream s;
        s << api.process(path.c_str()) << "\n" << api.getSequence(path.c_str()) << "\n";
        // Remove the cache file; the index on disk names another missing file, so
        // only a rewrite can make it name an existing one.
        kalderin::ResultIndex index;
        std::string error;
        if (!kalderin::loadFromFile(indexFile, index, error) || index.entries.count(path) != 1)
            return std::string("no index");
        platform::removeFile(index.entries[path]);
        index.entries[path] = gone;
        if (!kalderin::saveToFile(indexFile, index, error)) return std::string("cannot save");
        s << api.process(path.c_str()) << "\n" << api.getSequence(path.c_str()) << "\n" << api.process(path.c_str());
        return s.str();
    });
    std::istringstream in(out);
    std::string code, text, again, textAgain, known;
    std::getline(in, code);
    std::getline(in, text);
    std::getline(in, again);
    std::getline(in, textAgain);
    std::getline(in, known);
    ASSERT_EQ(code, "0") << out;
    ASSERT_NE(text.find("{0, C}"), std::string::npos) << out;
    EXPECT_EQ(again, "0") << out;
    EXPECT_EQ(textAgain, text);
    EXPECT_EQ(known, "1");

    kalderin::ResultIndex reread;
    std::string error;
    ASSERT_TRUE(kalderin::loadFromFile(indexFile, reread, error)) << error;
    ASSERT_EQ(reread.entries.count(path), 1u);
    EXPECT_NE(reread.entries[path], gone);
    EXPECT_EQ(platform::readWholeFile(reread.entries[path]), text);
}

}  // namespace
