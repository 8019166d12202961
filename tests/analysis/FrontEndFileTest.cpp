// The front end as the pipeline runs it: a WAV file opened at 22050 Hz, reopened
// by the stage at 500 Hz, bass notes in the holder; and the reopen failures.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "analysis/FrontEnd.h"
#include "api/FileRef.h"
#include "api/ProgressState.h"
#include "audio/WaveSource.h"
#include "tests/support/TestFiles.h"

namespace kalderin {
namespace {

class FrontEndFile : public ::testing::Test {
protected:
    // Writes a 22050 Hz mono WAV of a 55 Hz tone and opens a source on it.
    TPtr<WaveSource> openTone(double seconds) {
        path_ = dir_.file("tone.wav");
        testsupport::writeWav16(path_, testsupport::sine(55.0, seconds, 22050, 10000.0), 22050, 1);
        TPtr<WaveSource> source = makeT<WaveSource>();
        EXPECT_EQ(source->open(makeT<FileRef>(path_)), 0);
        return source;
    }

    testsupport::ScratchDir dir_;
    std::string path_;
};

TEST_F(FrontEndFile, TwoSecondsOfFiftyFiveHertzGiveOneBassNote) {
    TPtr<WaveSource> source = openTone(2.0);
    TPtr<NoteTrack> holder;
    runFrontEnd(1, source, 0, source->length(), nullptr, nullptr, holder);
    ASSERT_TRUE(holder);
    ASSERT_EQ(holder->notes().size(), 1u);
    const Note& n = *holder->notes()[0];
    EXPECT_EQ(n.pitch, 11);
    EXPECT_EQ(n.level, 0);
    EXPECT_EQ(n.velocity(), 120);
    EXPECT_LT(n.start, 2205);
    EXPECT_NEAR(n.end, 44100, 0.3 * 22050);
}

TEST_F(FrontEndFile, GivenContainersReceiveThePeaksAndCurves) {
    TPtr<WaveSource> source = openTone(2.0);
    PeakFrames peaks;
    PitchCurveSet curves;
    TPtr<NoteTrack> holder;
    // Half a second from 0.5 s on: 500 Hz samples 250..500, so 26 frames.
    runFrontEnd(1, source, 11025, 22050, &peaks, &curves, holder);
    EXPECT_EQ(peaks.frameCount(), 26);
    EXPECT_EQ(peaks.step, 441.0);
    EXPECT_EQ(curves.step, 441.0);
    EXPECT_FALSE(curves.curves().empty());
    ASSERT_TRUE(holder);
}

TEST_F(FrontEndFile, ModeZeroOnlyEmptiesTheHolder) {
    TPtr<WaveSource> source = openTone(2.0);
    TPtr<NoteTrack> holder = makeT<NoteTrack>();
    holder->addNote(0, 10, 5, 0, 0, 1, 1);
    NoteTrack* before = holder.get();
    PeakFrames peaks;
    runFrontEnd(0, source, 0, source->length(), &peaks, nullptr, holder);
    ASSERT_TRUE(holder);
    EXPECT_NE(holder.get(), before);
    EXPECT_TRUE(holder->notes().empty());
    EXPECT_EQ(peaks.frameCount(), 0);
}

#ifndef _WIN32
// Windows keeps others from changing or removing a file the engine holds open.
TEST_F(FrontEndFile, FileGoneBeforeTheReopenIsAnOpenError) {
    TPtr<WaveSource> source = openTone(1.0);
    ASSERT_EQ(std::remove(path_.c_str()), 0);
    TPtr<NoteTrack> holder;
    try {
        runFrontEnd(1, source, 0, source->length(), nullptr, nullptr, holder);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Error opening file");
    }
    ASSERT_TRUE(holder);
    EXPECT_TRUE(holder->notes().empty());
}
#endif

#ifndef _WIN32
// Windows keeps others from changing or removing a file the engine holds open.
TEST_F(FrontEndFile, UnsupportedEncodingOnTheReopenIsATypeError) {
    TPtr<WaveSource> source = openTone(1.0);
    // Same file, now claiming an encoding no reader knows (format tag at byte 20).
    std::string bytes = testsupport::readFile(path_);
    ASSERT_GT(bytes.size(), 22u);
    bytes[20] = '\x34';
    bytes[21] = '\x12';
    testsupport::writeFile(path_, bytes);
    TPtr<NoteTrack> holder;
    try {
        runFrontEnd(1, source, 0, source->length(), nullptr, nullptr, holder);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "This file type is not supported");
    }
}
#endif

int checksSeen = 0;
// Asks to cancel at the 30th check: inside the frame loop of a 1 s file (51 frames).
void cancelAtThirtiethCheck() {
    if (++checksSeen == 30) progress().cancelRequested = 1;
    checkCancel();
}

TEST_F(FrontEndFile, CancelledStageLeavesAnEmptyTrack) {
    TPtr<WaveSource> source = openTone(1.0);
    TPtr<NoteTrack> holder;
    void (*saved)() = progress().cancelCheck;
    progress().cancelCheck = &cancelAtThirtiethCheck;
    checksSeen = 0;
    progress().cancelRequested = 0;
    EXPECT_THROW(runFrontEnd(1, source, 0, source->length(), nullptr, nullptr, holder), std::runtime_error);
    progress().cancelCheck = saved;
    progress().cancelRequested = 0;
    EXPECT_EQ(checksSeen, 30);
    ASSERT_TRUE(holder);
    EXPECT_TRUE(holder->notes().empty());
}

TEST_F(FrontEndFile, MissingSourceLeavesAnEmptyTrack) {
    TPtr<NoteTrack> holder;
    runFrontEnd(1, TPtr<WaveSource>(), 0, 100, nullptr, nullptr, holder);
    ASSERT_TRUE(holder);
    EXPECT_TRUE(holder->notes().empty());
}

}  // namespace
}  // namespace kalderin
