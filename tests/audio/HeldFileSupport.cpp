/*
 * Builds deterministic test audio and reads a whole SampleStream in the pattern the analysis
 * stages use. music fills interleaved 16-bit frames with two sines plus Gaussian noise.
 * readLikeTheStages walks the stream forwards in random-sized chunks from a fixed seed. After
 * about one chunk in four it checks one earlier sample through sample_at against what was already
 * read.
 */
#include "tests/audio/HeldFileSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace heldfile {

std::vector<int16_t> music(int rate, int channels, double seconds) {
    // Seeding from rate + channels makes the same arguments always give the same samples.
    std::mt19937 rng(static_cast<uint32_t>(rate + channels));
    std::normal_distribution<double> noise(0.0, 600.0);
    const auto frames = static_cast<size_t>(seconds * rate);
    std::vector<int16_t> s(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double v = 6000.0 * std::sin(2 * M_PI * 110.0 * t) + 3000.0 * std::sin(2 * M_PI * 659.0 * t);
        // Channel 0 takes the tones at full level and every other channel at 0.6. Each sample
        // draws its own noise value.
        for (int c = 0; c < channels; ++c)
            s[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
                static_cast<int16_t>(std::lround(v * (c == 0 ? 1.0 : 0.6) + noise(rng)));
    }
    return s;
}

std::vector<int32_t> readLikeTheStages(kalderin::SampleStream& source) {
    std::vector<int32_t> all(static_cast<size_t>(source.length()));
    std::mt19937 rng(3);
    int32_t pos = 0;
    while (pos < source.length()) {
        // Each chunk holds 1 to 30000 samples, cut to what remains, so the last read ends exactly
        // at length().
        const int32_t count = std::min<int32_t>(static_cast<int32_t>(rng() % 30000) + 1, source.length() - pos);
        source.read_range(all.data() + pos, pos, count);
        pos += count;
        if (rng() % 4 == 0) {
            // A look back and a single sample far away, as frame reads and lookups do.
            const int32_t back = std::max(0, pos - static_cast<int32_t>(rng() % 250000));
            // back is clamped at 0 and lies below pos, so all[back] has already been filled by
            // read_range.
            EXPECT_EQ(source.sample_at(back), all[static_cast<size_t>(back)]) << back;
        }
    }
    return all;
}

}  // namespace heldfile
