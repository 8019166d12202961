// Kalderin.dll as a Windows host meets it: loaded with LoadLibraryA, the four functions
// found by their decorated stdcall names and by ordinal, and driven through a whole
// analysis with a temporary folder of its own for each scenario.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <thread>

#include "tests/support/EngineProcess.h"
#include "tests/support/TestFiles.h"
#include "tools/DemoPiece.h"

namespace {

using testsupport::EngineApi;
using testsupport::ScratchDir;

struct Export {
    const char* name;
    WORD ordinal;
};

constexpr Export kExports[] = {
    {"_Kalderin_cancel_process@0", 1},
    {"_Kalderin_get_sequence@4", 2},
    {"_Kalderin_process@4", 3},
    {"_Kalderin_process_percents@0", 4},
};

class LoadedLibrary {
public:
    LoadedLibrary() : handle_(LoadLibraryA(testsupport::engineLibraryPath().c_str())) {}
    ~LoadedLibrary() {
        if (handle_) FreeLibrary(handle_);
    }
    HMODULE get() const { return handle_; }

private:
    HMODULE handle_;
};

TEST(DllExports, DecoratedNamesAndOrdinalsNameTheSameFunctions) {
    LoadedLibrary library;
    ASSERT_NE(library.get(), nullptr) << testsupport::engineLibraryPath();
    for (const Export& e : kExports) {
        FARPROC byName = GetProcAddress(library.get(), e.name);
        FARPROC byOrdinal = GetProcAddress(library.get(), MAKEINTRESOURCEA(e.ordinal));
        EXPECT_NE(byName, nullptr) << e.name;
        EXPECT_EQ(byName, byOrdinal) << e.name << " is not ordinal " << e.ordinal;
    }
    EXPECT_EQ(GetProcAddress(library.get(), MAKEINTRESOURCEA(5)), nullptr) << "a fifth export";
    for (const char* plain : {"Kalderin_process", "Kalderin_process@4", "Kalderin_get_sequence",
                              "Kalderin_process_percents", "Kalderin_cancel_process"}) {
        EXPECT_EQ(GetProcAddress(library.get(), plain), nullptr) << plain;
    }
}

// A short piece of four chords, written where the scenario wants it.
std::string writePiece(const ScratchDir& dir, const std::string& name) {
    tool::PieceSpec spec;
    spec.chords = {"C", "a", "F", "G", "C", "a", "F", "G"};
    const tool::Piece piece = tool::synthesisePiece(spec);
    const std::string path = dir.file(name);
    if (!tool::writeWavFile(path, piece.samples, piece.rate, piece.channels)) return {};
    return path;
}

TEST(DllHost, AnalysesRemembersAndReportsAsAHostSeesIt) {
    ScratchDir dir, temp;
    const std::string piece = writePiece(dir, "piece.wav");
    ASSERT_FALSE(piece.empty());
    std::string firstText;
    const std::string out = testsupport::runInFreshEngine(temp.path(), [&](const EngineApi& api) {
        std::ostringstream s;
        s << api.percents() << "|" << api.getSequence(piece.c_str()) << "|";
        api.cancel();  // no analysis running: the next one clears it
        s << api.process(piece.c_str()) << "|" << api.percents() << "|" << api.process(piece.c_str()) << "|";
        firstText = api.getSequence(piece.c_str());
        s << api.process(dir.file("missing.wav").c_str()) << "|" << api.process(dir.file("notes.txt").c_str());
        return s.str();
    });
    EXPECT_EQ(out, "0||0|0|1|-2|-3");
    EXPECT_EQ(firstText.rfind("{0, C}", 0), 0u) << firstText;

    // The next load of the library reads the index back from the same folder.
    const std::string again = testsupport::runInFreshEngine(temp.path(), [&](const EngineApi& api) {
        return std::to_string(api.process(piece.c_str())) + "|" + api.getSequence(piece.c_str());
    });
    EXPECT_EQ(again, "1|" + firstText);

    // A folder of its own knows nothing of it.
    ScratchDir other;
    const std::string fresh = testsupport::runInFreshEngine(other.path(), [&](const EngineApi& api) {
        return std::string("[") + api.getSequence(piece.c_str()) + "]";
    });
    EXPECT_EQ(fresh, "[]");
}

TEST(DllHost, CancelFromAnotherThreadEndsTheAnalysis) {
    ScratchDir dir, temp;
    const std::string piece = writePiece(dir, "long.wav");
    ASSERT_FALSE(piece.empty());
    const std::string out = testsupport::runInFreshEngine(temp.path(), [&](const EngineApi& api) {
        std::atomic<bool> done{false};
        std::thread canceller([&] {
            while (!done && api.percents() == 0) Sleep(1);
            api.cancel();
        });
        const int code = api.process(piece.c_str());
        done = true;
        canceller.join();
        return std::to_string(code) + "|" + std::to_string(api.percents()) + "|" + api.getSequence(piece.c_str());
    });
    EXPECT_EQ(out, "-1|0|");
}

}  // namespace
