// The buffered archive stream and its big-endian primitives, byte for byte.
#include "result/ArchiveFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "tests/support/TestFiles.h"

namespace kalderin {
namespace {

// Values from 128 to 255 become negative chars, but the cast keeps the low eight bits, so
// bytes({0xFF}) is the single byte 0xFF.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

// Returns what() of any std::exception that f throws and an empty string when f returns normally,
// so an expected "" means "no throw".
template <class F>
std::string errorOf(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// The expected bytes show a signature as raw characters with no length or terminator, a U32 most
// significant byte first, and a string as a four-byte big-endian length and then its bytes, so ""
// is four zero bytes.
TEST(ArchiveFile, PrimitivesAreBigEndianAndUnpadded) {
    testsupport::ScratchDir dir;
    std::string path = dir.file("a.bin");
    {
        ArchiveFile out;
        ASSERT_TRUE(out.open(path, "wb"));
        out.writeSignature("Sig");
        out.writeU32(0x01020304u);
        out.writeString("ab");
        out.writeString("");
        out.writeU32(0xFFFFFFFEu);
        EXPECT_TRUE(out.close());
    }
    EXPECT_EQ(testsupport::readFile(path),
              "Sig" + bytes({1, 2, 3, 4}) + bytes({0, 0, 0, 2}) + "ab" + bytes({0, 0, 0, 0}) +
                  bytes({0xFF, 0xFF, 0xFF, 0xFE}));
}

TEST(ArchiveFile, RoundTripAcrossTheBufferBoundary) {
    testsupport::ScratchDir dir;
    std::string path = dir.file("a.bin");
    // One buffer plus 4461 bytes makes both the write and the read cross a buffer refill; the
    // pattern i * 7 + i / 256 keeps neighbouring bytes different, so a shifted or repeated byte
    // shows.
    std::string big(ArchiveFile::kBufferSize + 4461, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 256);
    {
        ArchiveFile out;
        ASSERT_TRUE(out.open(path, "wb"));
        out.writeString(big);
        out.writeU32(0xDEADBEEFu);
        out.writeSignature("XY");
        EXPECT_TRUE(out.close());
    }
    // Expected size is 4 length bytes, the string, 4 bytes of U32 and 2 signature bytes, with
    // nothing between them.
    EXPECT_EQ(testsupport::readFile(path).size(), 4 + big.size() + 4 + 2);

    ArchiveFile in;
    ASSERT_TRUE(in.open(path, "rb"));
    EXPECT_EQ(in.readString(), big);
    EXPECT_EQ(in.readU32(), 0xDEADBEEFu);
    EXPECT_NO_THROW(in.readSignature("XY"));
    uint8_t b = 0;
    // At the end of the data, getByte reports false without throwing, while readU32 throws with
    // the text below.
    EXPECT_FALSE(in.getByte(b));
    EXPECT_EQ(errorOf([&] { in.readU32(); }), "Can't read byte from stream.");
}

// A table row holds the file's bytes, the read to run on them and the exact error text expected.
struct ReadCase {
    const char* label;
    std::string fileBytes;
    std::function<void(ArchiveFile&)> read;
    const char* error;  // "" when the read succeeds
};

class ArchiveReadTest : public ::testing::TestWithParam<ReadCase> {};

// Each row gets a fresh file holding only its bytes, so a read starts at offset 0.
TEST_P(ArchiveReadTest, ReadsOrFailsWithText) {
    testsupport::ScratchDir dir;
    std::string path = dir.file("a.bin");
    testsupport::writeFile(path, GetParam().fileBytes);
    ArchiveFile in;
    ASSERT_TRUE(in.open(path, "rb"));
    EXPECT_EQ(errorOf([&] { GetParam().read(in); }), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArchiveReadTest,
    ::testing::Values(
        ReadCase{"SignatureMatches", "Kalderin", [](ArchiveFile& a) { a.readSignature("Kalderin"); }, ""},
        ReadCase{"SignatureCaseDiffers", "kalderin", [](ArchiveFile& a) { a.readSignature("Kalderin"); },
                 "Unknown data format signature"},
        ReadCase{"SignatureShort", "Kalde", [](ArchiveFile& a) { a.readSignature("Kalderin"); },
                 "Can't read byte from stream."},
        ReadCase{"EmptyFile", "", [](ArchiveFile& a) { a.readSignature("Kalderin"); },
                 "Can't read byte from stream."},
        ReadCase{"VersionAtMax", bytes({0, 0, 0, 3}),
                 [](ArchiveFile& a) {
                     // readVersion returns the version it read; 3 against a maximum of 3 is
                     // accepted, and the value must come back unchanged.
                     if (a.readVersion(3) != 3) throw std::runtime_error("wrong value");
                 },
                 ""},
        ReadCase{"VersionAboveMax", bytes({0, 0, 0, 1}), [](ArchiveFile& a) { a.readVersion(0); },
                 "Unknown data format version"},
        // The comparison is unsigned: a "negative" version is a very high one.
        ReadCase{"VersionAllOnes", bytes({0xFF, 0xFF, 0xFF, 0xFF}), [](ArchiveFile& a) { a.readVersion(0); },
                 "Unknown data format version"},
        ReadCase{"U32Short", bytes({0, 0, 1}), [](ArchiveFile& a) { a.readU32(); }, "Can't read byte from stream."},
        ReadCase{"StringShort", bytes({0, 0, 0, 5}) + "abc", [](ArchiveFile& a) { a.readString(); },
                 "Can't read byte from stream."},
        // A corrupt length in a short file fails on the missing bytes, not on memory.
        ReadCase{"StringHugeLength", bytes({0xFF, 0xFF, 0xFF, 0xF0}) + "abc", [](ArchiveFile& a) { a.readString(); },
                 "Can't read byte from stream."}),
    [](const auto& info) { return std::string(info.param.label); });

// After a failed open the object still answers getByte with false instead of reading anything.
TEST(ArchiveFile, OpenFailsForMissingFile) {
    testsupport::ScratchDir dir;
    ArchiveFile in;
    EXPECT_FALSE(in.open(dir.file("none.bin"), "rb"));
    uint8_t b = 0;
    EXPECT_FALSE(in.getByte(b));
}

}  // namespace
}  // namespace kalderin
