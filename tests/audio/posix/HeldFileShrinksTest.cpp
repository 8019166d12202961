// A file that loses its end after it was opened is not held: the source keeps reading
// through its window, with the same zeros where the file came up short. (Windows keeps
// others from changing a file the engine holds open.)
#include <gtest/gtest.h>

#include <filesystem>

#include "audio/WaveSource.h"
#include "tests/audio/HeldFileSupport.h"
#include "tests/support/TestFiles.h"

using namespace kalderin;

TEST(HeldFileFailure, AFileThatEndsEarlyIsNotHeldAndReadsAsBefore) {
    testsupport::ScratchDir dir;
    const std::string path = dir.file("cut.wav");
    testsupport::writeWav16(path, heldfile::music(44100, 2, 15.0), 44100, 2);
    auto file = makeT<FileRef>(path);
    WaveSource windowed, held;
    ASSERT_EQ(windowed.open(file), 0);
    ASSERT_EQ(held.open(file), 0);
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    EXPECT_FALSE(held.holdWhole({500}, nullptr));
    EXPECT_FALSE(held.isHeld());
    EXPECT_FALSE(held.heldAt(500));
    EXPECT_EQ(heldfile::readLikeTheStages(held), heldfile::readLikeTheStages(windowed));
}
