// Audio handed over in memory opens by its registered name and reads through the same
// conversion chains as a 16-bit WAVE file with the same samples.
#include "audio/MemoryAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "audio/WaveSource.h"
#include "tests/support/TestFiles.h"

namespace {

using kalderin::MemoryAudio;
using kalderin::MemoryAudioRegistration;

// Returns interleaved left/right pairs: two sines on the left and one phase-shifted, inverted sine
// on the right. The frame count truncates, so 1.3 s at 22050 Hz gives 28665 frames.
std::vector<int16_t> stereoPiece(int rate, double seconds) {
    std::vector<int16_t> out;
    const int frames = static_cast<int>(rate * seconds);
    for (int i = 0; i < frames; ++i) {
        out.push_back(static_cast<int16_t>(std::lround(9000 * std::sin(i * 0.031) + 4000 * std::sin(i * 0.0071))));
        out.push_back(static_cast<int16_t>(std::lround(-7000 * std::sin(i * 0.017 + 1.0))));
    }
    return out;
}

// Fetches the whole stream in one read_range, into a buffer sized by length().
std::vector<int32_t> allSamples(kalderin::WaveSource& source) {
    std::vector<int32_t> out(static_cast<size_t>(source.length()));
    source.read_range(out.data(), 0, source.length());
    return out;
}

// For each rate, the same samples are written as a 16-bit stereo WAVE and also registered in
// memory. The two sources must agree in length and in every sample.
TEST(MemoryAudio, ReadsAsAWaveFileWithTheSameSamples) {
    for (int rate : {22050, 44100, 48000, 8000}) {
        SCOPED_TRACE(rate);
        const auto samples = stereoPiece(rate, 1.3);
        testsupport::ScratchDir dir;
        const std::string wave = dir.file("piece.wav");
        testsupport::writeWav16(wave, samples, rate, 2);

        auto audio = std::make_shared<MemoryAudio>();
        audio->rate = static_cast<uint32_t>(rate);
        audio->channels = 2;
        audio->samples = samples;
        // The registration's name() opens through WaveSource like a file path while the
        // registration is in scope.
        MemoryAudioRegistration registration(audio);

        // Both sources are checked once with analysis rate 0 and once with 500. Each pair must
        // match.
        for (int32_t analysisRate : {0, 500}) {
            kalderin::WaveSource fromFile(analysisRate), fromMemory(analysisRate);
            ASSERT_EQ(fromFile.open(kalderin::makeT<kalderin::FileRef>(wave)), 0);
            ASSERT_EQ(fromMemory.open(kalderin::makeT<kalderin::FileRef>(registration.name())), 0);
            EXPECT_EQ(fromMemory.length(), fromFile.length());
            EXPECT_EQ(allSamples(fromMemory), allSamples(fromFile));
        }
    }
}

// Once the registration is destroyed, findMemoryAudio no longer finds its name and open returns
// nonzero.
TEST(MemoryAudio, TheNameOpensNothingOnceTheRegistrationEnds) {
    std::string name;
    {
        auto audio = std::make_shared<MemoryAudio>();
        audio->rate = 22050;
        audio->channels = 1;
        audio->samples.assign(1000, 5);
        MemoryAudioRegistration registration(audio);
        name = registration.name();
        EXPECT_TRUE(kalderin::findMemoryAudio(name));
    }
    EXPECT_FALSE(kalderin::findMemoryAudio(name));
    kalderin::WaveSource source(0);
    EXPECT_NE(source.open(kalderin::makeT<kalderin::FileRef>(name)), 0);
}

// Two registrations of the same audio still get distinct names. Each name holds a '\0' byte, which
// no file path can contain. A name with its first character dropped finds nothing.
TEST(MemoryAudio, RegistrationsHaveNamesOfTheirOwnThatNoFileHas) {
    auto audio = std::make_shared<MemoryAudio>();
    MemoryAudioRegistration a(audio), b(audio);
    EXPECT_NE(a.name(), b.name());
    EXPECT_NE(a.name().find('\0'), std::string::npos);
    EXPECT_FALSE(kalderin::findMemoryAudio(a.name().substr(1)));
}

}  // namespace
