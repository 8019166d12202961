// The plug-in DLL in a player of our own under Windows: its records, Init and Quit, the
// message window, the watch on the player's main window, the About box, the trace lines,
// and a mix that equals the Linux core's sample for sample.
#include <gtest/gtest.h>

#include <windows.h>
#include <xmmintrin.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/plugin/windows/DebugTraceMonitor.h"
#include "tests/plugin/windows/MixSession.h"
#include "tests/plugin/windows/PlayerSideRecords.h"
#include "tests/plugin/windows/PlayerWindow.h"
#include "tests/plugin/windows/ReferenceMix.h"

namespace vantor::host {
namespace {

// Stays empty unless main finds the option, in which case the mix test is skipped.
std::string referencePath;  // given on the command line as --reference=PATH

// Caption and class of the plug-in's message window; FindWindowA looks it up by caption.
constexpr const char* kMessageWindowCaption = "KalderinDSPWnd";
constexpr const char* kMessageWindowClass = "QuenbyMelodaxWndClass";
// Mask applied to MXCSR before comparing, so the sticky status bits are ignored.
constexpr unsigned kSseControlBits = 0xFFC0;

// fnstcw stores the x87 control word; the inline assembly is GCC style.
uint16_t x87Control() {
    uint16_t word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}
// fldcw loads the control word, which sets precision and rounding for this thread's x87 work.
void setX87Control(uint16_t word) { __asm__ volatile("fldcw %0" : : "m"(word)); }

class PluginHost : public ::testing::Test {
protected:
    // The DLL is loaded once per suite, and all tests share it and the header record it returns. A
    // failed assertion here leaves header null, so every SetUp then fails too.
    static void SetUpTestSuite() {
        library = LoadLibraryA("dsp_vantor.dll");
        ASSERT_NE(library, nullptr) << "dsp_vantor.dll not found beside the host";
        // Through a plain function pointer type: the export is looked up untyped.
        auto getHeader = reinterpret_cast<GetHeaderFunction>(
            reinterpret_cast<void (*)()>(GetProcAddress(library, "winampDSPGetHeader2")));
        ASSERT_NE(getHeader, nullptr);
        header = getHeader();
    }

    // Each test gets a new player window. The module's parent and instance are filled in before
    // init, which creates the message window and installs the watch on that parent.
    void SetUp() override {
        ASSERT_NE(header, nullptr);
        window = std::make_unique<PlayerWindow>(player);
        ASSERT_NE(window->handle(), nullptr);
        module = header->getModule(0);
        ASSERT_NE(module, nullptr);
        module->parent = window->handle();
        module->instance = library;
        ASSERT_EQ(module->init(module), 0);
        initialised = true;
    }

    // quit runs only if init succeeded and the test did not already call quit(). The window is
    // destroyed after quit, so quit still works on a live window.
    void TearDown() override {
        if (initialised) module->quit(module);
        window.reset();
    }

    // Ends the module inside a test; TearDown then skips its own quit.
    void quit() {
        module->quit(module);
        initialised = false;
    }

    HWND main() const { return window->handle(); }
    // Reads the procedure through GetWindowLongA, which holds a pointer only in the 32-bit layout
    // that the records header checks.
    LONG currentProcedure() const { return GetWindowLongA(main(), GWL_WNDPROC); }
    static LONG ownProcedure() { return reinterpret_cast<LONG>(PlayerWindow::ownProcedure()); }

    // WM_COPYDATA goes to the plug-in's message window, with the main window as the sender. dwData
    // is the code and cbData the size; for patch and volume, cbData carries the value.
    void send(ULONG_PTR code, const void* data, DWORD size) {
        COPYDATASTRUCT message{code, size, const_cast<void*>(data)};
        SendMessageA(FindWindowA(nullptr, kMessageWindowCaption), WM_COPYDATA, reinterpret_cast<WPARAM>(main()),
                     reinterpret_cast<LPARAM>(&message));
    }
    void sendText(const std::string& text) { send(3000, text.c_str(), static_cast<DWORD>(text.size() + 1)); }

    // Plays one silent 16-bit stereo block on this thread; true when the plug-in asked for
    // the position first, i.e. a resync was pending.
    bool blockResyncs(std::vector<short>* out = nullptr) {
        window->clear();
        std::vector<short> block(2 * 576, 0);
        // The input block is silent, so any sound in out comes from the plug-in.
        module->modifySamples(module, block.data(), 576, 16, 2, 44100);
        if (out) *out = block;
        return window->queries(105) > 0;
    }

    static HMODULE library;
    static PlayerDspHeader* header;
    mixcheck::ScriptedPlayer player;
    std::unique_ptr<PlayerWindow> window;
    PlayerDspModule* module = nullptr;
    bool initialised = false;
};

HMODULE PluginHost::library = nullptr;
PlayerDspHeader* PluginHost::header = nullptr;

// module comes from getModule(0) in SetUp, and index 1 gives null, so there is exactly one module.
TEST_F(PluginHost, HeaderGivesOneModuleWithEveryFunction) {
    EXPECT_EQ(header->version, 0x20);
    EXPECT_STREQ(header->description, "Melodax DSP v0.91");
    EXPECT_EQ(header->getModule(1), nullptr);
    EXPECT_STREQ(module->description, "Melodax DSP v0.91");
    EXPECT_NE(module->config, nullptr);
    EXPECT_NE(module->modifySamples, nullptr);
    EXPECT_NE(module->quit, nullptr);
}

// The message window must be hidden and owned by the player's window. A procedure other than the
// player's own shows the watch is installed.
TEST_F(PluginHost, InitCreatesTheHiddenMessageWindowAndInstallsTheWatch) {
    const HWND messageWindow = FindWindowA(nullptr, kMessageWindowCaption);
    ASSERT_NE(messageWindow, nullptr);
    EXPECT_FALSE(IsWindowVisible(messageWindow));
    EXPECT_EQ(GetWindow(messageWindow, GW_OWNER), main());
    char className[64] = {};
    GetClassNameA(messageWindow, className, sizeof className);
    EXPECT_STREQ(className, "#32770") << "the message window is the dialog of template 109";
    EXPECT_NE(GetDlgItem(messageWindow, IDOK), nullptr);
    EXPECT_NE(GetDlgItem(messageWindow, IDCANCEL), nullptr);
    WNDCLASSA registered{};
    EXPECT_TRUE(GetClassInfoA(library, kMessageWindowClass, &registered));
    EXPECT_NE(currentProcedure(), ownProcedure());
}

// Sizes are written as twice a sample count, i.e. 16-bit samples. The recordings have the named
// type "RAW", while 109 is looked up under type 5, the standard numeric dialog type.
TEST_F(PluginHost, ResourcesHoldTheThreeRecordingsAndTheMessageDialog) {
    const struct {
        int id;
        DWORD bytes;
    } recordings[] = {{105, 2 * 133107}, {108, 2 * 102147}, {107, 2 * 67420}};
    for (const auto& r : recordings) {
        const HRSRC found = FindResourceA(library, MAKEINTRESOURCEA(r.id), "RAW");
        ASSERT_NE(found, nullptr) << r.id;
        EXPECT_EQ(SizeofResource(library, found), r.bytes) << r.id;
    }
    EXPECT_NE(FindResourceA(library, MAKEINTRESOURCEA(109), MAKEINTRESOURCEA(5)), nullptr);
}

// --- the mix against the Linux core ------------------------------------------------------

class DllDriver final : public mixcheck::PluginDriver {
public:
    // Reaches the DLL the way a player does: WM_COPYDATA to the message window, SendMessage to the
    // main window so the watch sees it, and direct calls of modifySamples.
    DllDriver(PlayerDspModule* module, HWND main) : module_(module), main_(main) {}
    void copyData(uint32_t code, const void* data, uint32_t size) override {
        COPYDATASTRUCT message{code, size, const_cast<void*>(data)};
        SendMessageA(FindWindowA(nullptr, kMessageWindowCaption), WM_COPYDATA, reinterpret_cast<WPARAM>(main_),
                     reinterpret_cast<LPARAM>(&message));
    }
    // Called from the worker thread, SendMessage blocks until the main thread pumps the message,
    // which runBesideMessageLoop does.
    void toMainWindow(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        SendMessageA(main_, message, wParam, lParam);
    }
    // After each block, the thread's float control state is compared with the values set before
    // the session. One difference clears floatSettingsKept for the rest of the run.
    void modifySamples(void* samples, int32_t frames, int32_t bits, int32_t channels, int32_t rate) override {
        module_->modifySamples(module_, static_cast<short*>(samples), frames, bits, channels, rate);
        // The control bits only: the status bits are sticky flags of any float work.
        if (x87Control() != x87 || (_mm_getcsr() & kSseControlBits) != sse) floatSettingsKept = false;
    }
    // The values the worker loads before the session, and against which every block is checked.
    uint16_t x87 = 0;
    unsigned sse = 0;
    bool floatSettingsKept = true;

private:
    PlayerDspModule* module_;
    HWND main_;
};

// Float settings of the player's output thread.
struct PlayerFloat {
    // Also used as the test name.
    const char* name;
    uint16_t x87;
    unsigned sseControl;
};

class MixAgainstLinux : public PluginHost, public ::testing::WithParamInterface<PlayerFloat> {};

// Without a reference file the test is skipped. The embedded recordings are compared first, so a
// mix difference cannot come from different input recordings.
TEST_P(MixAgainstLinux, EqualsTheLinuxCoreSampleForSample) {
    if (referencePath.empty()) GTEST_SKIP() << "no --reference=PATH from the Linux build given";
    mixcheck::ReferenceMix reference;
    ASSERT_TRUE(mixcheck::readReferenceMix(referencePath, reference)) << referencePath;

    const int ids[3] = {105, 108, 107};
    for (int patch = 0; patch < 3; ++patch) {
        const HRSRC found = FindResourceA(library, MAKEINTRESOURCEA(ids[patch]), "RAW");
        ASSERT_NE(found, nullptr);
        const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(library, found)));
        // Copies the resource bytes, which LockResource exposes in the loaded module.
        const std::vector<uint8_t> embedded(bytes, bytes + SizeofResource(library, found));
        EXPECT_TRUE(embedded == reference.recordings[static_cast<size_t>(patch)])
            << "recording of patch " << patch << " differs from the Linux build's";
    }

    // The player's output thread calls the plug-in while this thread runs the window messages.
    DllDriver dll(module, main());
    dll.x87 = GetParam().x87;
    dll.sse = GetParam().sseControl;
    std::vector<uint8_t> mix;
    // The worker sets the player's float state before the session, so the plug-in starts under
    // those settings. The lambda captures by reference, which is fine because runBesideMessageLoop
    // returns only after the thread ends.
    runBesideMessageLoop([&] {
        setX87Control(dll.x87);
        _mm_setcsr(dll.sse);
        mix = mixcheck::runMixSession(dll, player);
    });
    EXPECT_TRUE(dll.floatSettingsKept) << "the plug-in left the player's float settings changed";
    // The sizes must match before the scan. first stops at the first differing byte, or at
    // mix.size() when all agree, and that index is reported.
    ASSERT_EQ(mix.size(), reference.mix.size());
    size_t first = 0;
    while (first < mix.size() && mix[first] == reference.mix[first]) ++first;
    EXPECT_EQ(first, mix.size()) << "first differing byte at " << first << " of " << mix.size();
}

// The two settings differ in precision and rounding. The second also sets the MXCSR flush and
// rounding bits, so equal output shows the plug-in sets its own.
INSTANTIATE_TEST_SUITE_P(
    PlayerThreads, MixAgainstLinux,
    // Microsoft's runtime default (53-bit x87), and a player that rounds towards zero and
    // flushes denormals: the plug-in computes its mix under its own settings regardless.
    ::testing::Values(PlayerFloat{"RuntimeDefault", 0x027F, 0x1F80},
                      PlayerFloat{"TowardZeroFlushing", 0x0E7F, 0x1F80 | 0x6000 | 0x8000 | 0x0040}),
    [](const ::testing::TestParamInfo<PlayerFloat>& info) { return std::string(info.param.name); });

// --- the watch on the main window --------------------------------------------------------

TEST_F(PluginHost, WatchWithholdsCommand40193AndPassesTheRest) {
    // The withheld command returns 0 and never reaches the player's procedure. Only the other two
    // are recorded, in order, and SYSCOMMAND keeps its message kind.
    window->clear();
    EXPECT_EQ(SendMessageA(main(), WM_COMMAND, 40193, 0), 0);
    SendMessageA(main(), WM_COMMAND, 40046, 0);
    SendMessageA(main(), WM_SYSCOMMAND, 40047, 0);
    ASSERT_EQ(window->received.size(), 2u);
    EXPECT_EQ(window->received[0].wParam, 40046u);
    EXPECT_EQ(window->received[1].message, static_cast<UINT>(WM_SYSCOMMAND));
    EXPECT_EQ(window->received[1].wParam, 40047u);
}

struct WatchCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool paused;
    bool resyncs;
};

class WatchMessages : public PluginHost, public ::testing::WithParamInterface<WatchCase> {};

// The first block consumes any resync already pending, and the second must find none. The case's
// message is then the only thing that can make the third block ask for the position.
TEST_P(WatchMessages, SetResyncExactlyWhenPlaybackMayHaveJumped) {
    const WatchCase& c = GetParam();
    blockResyncs();
    ASSERT_FALSE(blockResyncs());
    // The paused state matters only to play: the watch asks for the status and skips the resync
    // while paused.
    player.setPaused(c.paused);
    SendMessageA(main(), c.message, c.wParam, c.lParam);
    EXPECT_EQ(blockResyncs(), c.resyncs);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, WatchMessages,
    ::testing::Values(WatchCase{"PlayWhilePlaying", WM_COMMAND, 40045, 0, false, true},
                      WatchCase{"PlayWhilePaused", WM_COMMAND, 40045, 0, true, false},
                      WatchCase{"CtrlPlayBySysCommand", WM_SYSCOMMAND, 40155, 0, false, true},
                      WatchCase{"Stop", WM_COMMAND, 40047, 0, false, true},
                      WatchCase{"ShiftNext", WM_COMMAND, 40148, 0, false, true},
                      WatchCase{"Back5Seconds", WM_COMMAND, 40061, 0, false, true},
                      WatchCase{"Pause", WM_COMMAND, 40046, 0, false, false},
                      WatchCase{"JumpToTime", WM_USER, 0, 106, false, true},
                      WatchCase{"PositionQuery", WM_USER, 0, 105, false, false}),
    [](const ::testing::TestParamInfo<WatchCase>& info) { return std::string(info.param.name); });

// Coordinates in window pixels, with the answer the player gives to the double-size query.
struct ClickCase {
    const char* name;
    int x, y;
    bool doubleSize;
    bool resyncs;
};

class PositionBarClicks : public PluginHost, public ::testing::WithParamInterface<ClickCase> {};

// The watch must pass both clicks on. WM_USER entries are left out of the comparison, because the
// watch queries the window size while handling the press.
TEST_P(PositionBarClicks, ResyncOnReleaseAfterAPressOnTheBar) {
    const ClickCase& c = GetParam();
    blockResyncs();
    player.setDoubleSize(c.doubleSize);
    const LPARAM point = MAKELPARAM(c.x, c.y);
    window->clear();
    SendMessageA(main(), WM_LBUTTONDOWN, MK_LBUTTON, point);
    SendMessageA(main(), WM_LBUTTONUP, 0, point);
    std::vector<UINT> clicks;
    for (const ReceivedMessage& m : window->received)
        if (m.message != WM_USER) clicks.push_back(m.message);
    EXPECT_EQ(clicks, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP})) << "the player still sees its clicks";
    EXPECT_EQ(blockResyncs(), c.resyncs);
}

// The resync comes from the release, not the press, so the block between them finds none pending.
TEST_F(PluginHost, APressOnThePositionBarAloneDoesNotResync) {
    blockResyncs();
    SendMessageA(main(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 75));
    EXPECT_FALSE(blockResyncs());
    SendMessageA(main(), WM_LBUTTONUP, 0, MAKELPARAM(40, 75));
    EXPECT_TRUE(blockResyncs());
}

// (18, 73) is the bar's top-left pixel at normal size, and (17, 73) is one pixel to its left.
// (527, 163) is the bottom-right pixel at double size, 264*2-1 and 82*2-1.
INSTANTIATE_TEST_SUITE_P(
    Clicks, PositionBarClicks,
    ::testing::Values(ClickCase{"DoubleSizeOnTheBar", 40, 150, true, true},
                      ClickCase{"NormalSizeBelowTheBar", 40, 150, false, false},
                      ClickCase{"NormalSizeTopLeftOfTheBar", 18, 73, false, true},
                      ClickCase{"NormalSizeLeftOfTheBar", 17, 73, false, false},
                      ClickCase{"DoubleSizeBottomRightOfTheBar", 527, 163, true, true}),
    [](const ::testing::TestParamInfo<ClickCase>& info) { return std::string(info.param.name); });

// The watch returns 1, restores the player's procedure and posts WM_DESTROY again with the same
// parameters. The player's procedure sees it only when the posted copy is dispatched.
TEST_F(PluginHost, DestroyRestoresTheProcedureAndPostsTheMessageAgain) {
    window->clear();
    EXPECT_EQ(SendMessageA(main(), WM_DESTROY, 7, 9), 1);
    EXPECT_EQ(currentProcedure(), ownProcedure());
    EXPECT_TRUE(window->received.empty()) << "the watch keeps the first WM_DESTROY from the player";
    MSG posted{};
    ASSERT_TRUE(PeekMessageA(&posted, main(), WM_DESTROY, WM_DESTROY, PM_REMOVE));
    EXPECT_EQ(posted.wParam, 7u);
    EXPECT_EQ(posted.lParam, 9);
    DispatchMessageA(&posted);
    ASSERT_EQ(window->received.size(), 1u);
    EXPECT_EQ(window->received[0].message, static_cast<UINT>(WM_DESTROY));

    // Quit leaves the procedure alone now, even when someone else has installed one since.
    const LONG other = reinterpret_cast<LONG>(DefWindowProcA);
    SetWindowLongA(main(), GWL_WNDPROC, other);
    quit();
    EXPECT_EQ(currentProcedure(), other);
    SetWindowLongA(main(), GWL_WNDPROC, ownProcedure());
}

// After quit, the procedure is restored, the class is unregistered and the message window is gone.
// A second init must install all three again.
TEST_F(PluginHost, QuitRestoresAndUnregistersAndASecondCycleWorks) {
    quit();
    EXPECT_EQ(currentProcedure(), ownProcedure());
    WNDCLASSA registered{};
    EXPECT_FALSE(GetClassInfoA(library, kMessageWindowClass, &registered));
    EXPECT_EQ(FindWindowA(nullptr, kMessageWindowCaption), nullptr);

    ASSERT_EQ(module->init(module), 0);
    initialised = true;
    EXPECT_NE(currentProcedure(), ownProcedure());
    EXPECT_TRUE(GetClassInfoA(library, kMessageWindowClass, &registered));
    // The new message window works: a chord sequence makes the next block sound.
    send(3030, nullptr, 100);
    // Volume 100 first. At 500 ms the player is inside the C that starts at 0 s, so the block must
    // not be silent.
    sendText("{0, C}");
    player.seekMs(500);
    std::vector<short> out;
    EXPECT_TRUE(blockResyncs(&out));
    EXPECT_NE(out, std::vector<short>(out.size(), 0));
}

// --- the message path --------------------------------------------------------------------

class LineEndedSequence : public PluginHost, public ::testing::WithParamInterface<const char*> {};

TEST_P(LineEndedSequence, KeepsThePieceSounding) {
    send(3030, nullptr, 100);
    send(3020, nullptr, 0);
    sendText(std::string("{0, C}{1, G}") + GetParam());
    player.seekMs(1500);
    std::vector<short> out;
    ASSERT_TRUE(blockResyncs(&out));
    EXPECT_NE(out, std::vector<short>(out.size(), 0)) << "the G sounds at 1.5 s";
    // The same check does see a silent piece.
    sendText("{0, C}{1, ?}");
    ASSERT_TRUE(blockResyncs(&out));
    EXPECT_EQ(out, std::vector<short>(out.size(), 0));
}

INSTANTIATE_TEST_SUITE_P(Endings, LineEndedSequence, ::testing::Values("\n", "\r\n", "\t\r\n"));

// The monitor is created before the messages because it receives lines only while its thread runs.
// Lines come in send order, and the sequence message gives three of them.
TEST_F(PluginHost, EachMessageWritesItsTraceLine) {
    DebugTraceMonitor monitor;
    ASSERT_TRUE(monitor.active());
    send(3030, nullptr, 250);
    send(3020, nullptr, 3);
    send(3010, nullptr, 13);
    sendText("{0, C}");
    const std::vector<std::string> expected{"setVolumeLevel:250", "setPatch:3",     "setChord:D#",
                                            "setSequence:",       "{0, C}",         "----------------"};
    EXPECT_EQ(monitor.lines(expected.size()), expected);
}

// --- the About box -------------------------------------------------------------------------

struct SeenBox {
    bool found = false;
    HWND owner = nullptr;
    std::string text;
};

// For each static control, keeps the longest text in the string passed through parameter.
// Returning TRUE continues the enumeration.
BOOL CALLBACK collectStaticText(HWND child, LPARAM parameter) {
    char className[32] = {};
    GetClassNameA(child, className, sizeof className);
    if (lstrcmpiA(className, "Static") == 0) {
        char text[512] = {};
        GetWindowTextA(child, text, sizeof text);
        auto* longest = reinterpret_cast<std::string*>(parameter);
        if (std::strlen(text) > longest->size()) *longest = text;
    }
    return TRUE;
}

// Runs on its own thread while config runs on the test thread. It polls every 10 ms for up to 500
// tries, about five seconds, reads the box's owner and text, then posts IDOK to close it.
DWORD WINAPI closeAboutBox(LPVOID parameter) {
    auto* seen = static_cast<SeenBox*>(parameter);
    for (int attempt = 0; attempt < 500; ++attempt) {
        const HWND box = FindWindowA("#32770", "About");
        if (box) {
            seen->found = true;
            seen->owner = GetWindow(box, GW_OWNER);
            EnumChildWindows(box, collectStaticText, reinterpret_cast<LPARAM>(&seen->text));
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            return 0;
        }
        Sleep(10);
    }
    return 0;
}

// The text must start with the two expected lines and hold five lines in all, counted as newlines
// plus one.
TEST_F(PluginHost, ConfigShowsTheAboutBoxOwnedByThePlayer) {
    SeenBox seen;
    HANDLE closer = CreateThread(nullptr, 0, closeAboutBox, &seen, 0, nullptr);
    module->config(module);
    WaitForSingleObject(closer, INFINITE);
    CloseHandle(closer);
    ASSERT_TRUE(seen.found) << "no About box appeared";
    EXPECT_EQ(seen.owner, main());
    const std::string firstLines = "Melodax DSP v0.91\nBeta\n";
    EXPECT_EQ(seen.text.substr(0, firstLines.size()), firstLines) << seen.text;
    int lines = 1;
    for (char ch : seen.text) lines += ch == '\n';
    EXPECT_EQ(lines, 5) << seen.text;
}

}  // namespace
}  // namespace vantor::host

// InitGoogleTest first removes gtest's own flags from argv. The remaining arguments are scanned
// for --reference=, and the last one found wins.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const std::string option = "--reference=";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], option.c_str(), option.size()) == 0) vantor::host::referencePath = argv[i] + option.size();
    return RUN_ALL_TESTS();
}
