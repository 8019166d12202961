// Spectral peaks of one grid frame: transform size, window, median background
// and the quarter-tone peak test with parabolic refinement.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <utility>
#include <random>
#include <vector>

#include "analysis/RealFft.h"
#include "analysis/WideLanes.h"
#include "harmony/FramePeaks.h"
#include "tests/harmony/PlainFramePeaks.h"

using namespace kalderin;

namespace {

struct SizeCase {
    int64_t length;
    int size;
};

class FftSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FftSizeTest, SmallestPowerOfTwoFromFour) { EXPECT_EQ(fftSizeFor(GetParam().length), GetParam().size); }

INSTANTIATE_TEST_SUITE_P(Table, FftSizeTest,
                         ::testing::Values(SizeCase{0, 4}, SizeCase{1, 4}, SizeCase{3, 4}, SizeCase{4, 4},
                                           SizeCase{5, 8}, SizeCase{8, 8}, SizeCase{9, 16}, SizeCase{11025, 16384},
                                           SizeCase{44100, 65536}));

TEST(FramePeakAnalyser, UsesTheTransformSizeOfTheFrame) {
    FramePeakAnalyser analyser;
    std::vector<FramePeak> peaks;
    const int32_t samples[5] = {100, -200, 300, -400, 500};
    analyser.analyse(samples, 3, false, 22050, peaks);
    EXPECT_EQ(analyser.fftSize(), 4);
    EXPECT_EQ(analyser.magnitudes().size(), 2u);
    analyser.analyse(samples, 5, false, 22050, peaks);
    EXPECT_EQ(analyser.fftSize(), 8);
    analyser.analyse(samples, 0, true, 22050, peaks);
    EXPECT_EQ(analyser.fftSize(), 4);
    EXPECT_TRUE(peaks.empty());
}

TEST(GaussianWindow, FallsFromOneToEMinusTwo) {
    EXPECT_DOUBLE_EQ(gaussianWindow(0, 1000), 1.0);
    EXPECT_DOUBLE_EQ(gaussianWindow(500, 1000), std::exp(-0.5));
    EXPECT_DOUBLE_EQ(gaussianWindow(1000, 1000), std::exp(-2.0));
    EXPECT_NEAR(gaussianWindow(999, 1000), 0.135, 0.001);
}

TEST(MedianBackground, TakesTheUpperMiddleOfEachWindow) {
    // Anchors run through every low bin; the window of bin 9 is bins 8..11.
    std::vector<double> m(64, 0.0), b;
    MedianScratch scratch;
    m[8] = 1.0, m[9] = 2.0, m[10] = 3.0, m[11] = 4.0;
    medianBackground(m, b, scratch);
    EXPECT_EQ(b[9], 3.0);
    // Bin 8's window is 7..9: values 0, 1, 2.
    EXPECT_EQ(b[8], 1.0);
}

TEST(MedianBackground, FlatSpectrumGivesFlatBackgroundAndZerosPastTheTop) {
    std::vector<double> m(512, 1.0), b;
    MedianScratch scratch;
    m[0] = 0.0;
    medianBackground(m, b, scratch);
    EXPECT_EQ(b[0], 0.0);
    for (int k = 10; k < 400; ++k) EXPECT_EQ(b[static_cast<size_t>(k)], 1.0) << k;
    // The top bin's window reaches past the spectrum: more than half of it is 0.
    EXPECT_EQ(b[511], 0.0);
}

TEST(MedianBackground, InterpolatesBetweenSparseAnchors) {
    std::vector<double> m(4096), b;
    MedianScratch scratch;
    for (size_t k = 0; k < m.size(); ++k) m[k] = static_cast<double>(k);
    medianBackground(m, b, scratch);
    int interpolated = 0;
    for (size_t k = 1; k < 3000; ++k) {
        EXPECT_GE(b[k], b[k - 1]) << k;  // a rising ramp has a rising background
        if (b[k] != std::floor(b[k])) ++interpolated;
        EXPECT_NEAR(b[k], static_cast<double>(k) * (std::pow(2.0, 1.0 / 6) + std::pow(2.0, -1.0 / 6)) / 2.0,
                    2.0 + 0.01 * static_cast<double>(k));
    }
    EXPECT_GT(interpolated, 0);  // bins between anchors are not medians themselves
}

// Spectrum m[k] = k^2 mod 17 over 160 bins. Anchors run through every bin up to 104, then
// every second bin (106, 108, ... 158) and the top bin 159. Bin 104's window is bins 92..117
// (median 9), bin 106's 94..119 (median 8); bin 105 lies halfway between. Bin 158's window
// (140..178) is more than half past the top: 0; bin 157 is halfway from bin 156's 1.
TEST(MedianBackground, ExactValuesAtAndBetweenAnchors) {
    std::vector<double> m(160), b;
    for (size_t k = 0; k < m.size(); ++k) m[k] = static_cast<double>((k * k) % 17);
    MedianScratch scratch;
    medianBackground(m, b, scratch);
    // Bin 1: bins 0..2 hold 0, 1, 4; bin 5: bins 4..6 hold 16, 8, 2.
    const std::pair<size_t, double> want[] = {{0, 0.0},   {1, 1.0},   {5, 8.0},   {104, 9.0}, {105, 8.5},
                                              {106, 8.0}, {107, 8.0}, {157, 0.5}, {158, 0.0}, {159, 0.0}};
    for (auto [k, v] : want) EXPECT_EQ(b[k], v) << "bin " << k;
}

// The median background written out plainly: anchors from bin 0, each the next as
// floor(a 2^(1/48) + 0.5) but at least a + 1 and at most the top bin; at each anchor the
// element n/2 of the sorted n bins from floor(a 2^(-1/6)) to ceil(a 2^(1/6)), 0 past the
// ends; straight lines between anchors.
std::vector<double> plainBackground(const std::vector<double>& m) {
    const auto half = static_cast<long>(m.size());
    std::vector<double> b(m.size(), 0.0);
    auto medianAt = [&](long a) {
        std::vector<double> w;
        for (long k = static_cast<long>(std::floor(a * std::pow(2.0, -1.0 / 6))); k <= std::ceil(a * std::pow(2.0, 1.0 / 6));
             ++k)
            w.push_back(k >= 0 && k < half ? m[static_cast<size_t>(k)] : 0.0);
        std::sort(w.begin(), w.end());
        return w[w.size() / 2];
    };
    if (half == 0) return b;
    long a = 0;
    b[0] = medianAt(0);
    for (;;) {
        long next = std::min(std::max(static_cast<long>(std::floor(a * std::pow(2.0, 1.0 / 48) + 0.5)), a + 1), half - 1);
        if (next <= a) break;
        b[static_cast<size_t>(next)] = medianAt(next);
        for (long k = a + 1; k < next; ++k)
            b[static_cast<size_t>(k)] = (b[static_cast<size_t>(a)] * static_cast<double>(next - k) +
                                         b[static_cast<size_t>(next)] * static_cast<double>(k - a)) /
                                        static_cast<double>(next - a);
        a = next;
    }
    return b;
}

// One frame against its plain form: a DFT of the (optionally Gaussian-windowed) samples
// zero-padded to 256, magnitudes over 256, less 2.5 times the plain background, not below 0.
TEST(FramePeakAnalyser, MagnitudesLessTwoAndAHalfBackgrounds) {
    const int length = 200, c = 256;
    std::vector<int32_t> samples(length);
    uint32_t seed = 99;
    for (int k = 0; k < length; ++k) {
        seed = seed * 1664525u + 1013904223u;
        samples[static_cast<size_t>(k)] =
            static_cast<int32_t>(std::lround(6000 * std::sin(0.37 * k) + 2500 * std::sin(1.9 * k + 0.4) +
                                             static_cast<double>(seed >> 20) - 2048.0));
    }
    std::vector<double> withWindow, without;
    for (bool gaussian : {false, true}) {
        SCOPED_TRACE(gaussian);
        std::vector<double> m(c / 2, 0.0);
        for (int k = 1; k < c / 2; ++k) {
            std::complex<double> sum = 0.0;
            for (int j = 0; j < length; ++j) {
                const double w = gaussian ? std::exp(-2.0 * (j / double(length)) * (j / double(length))) : 1.0;
                sum += samples[static_cast<size_t>(j)] * w * std::polar(1.0, -2.0 * 3.14159265358979323846 * j * k / c);
            }
            m[static_cast<size_t>(k)] = std::abs(sum) / c;
        }
        const std::vector<double> b = plainBackground(m);
        FramePeakAnalyser analyser;
        std::vector<FramePeak> peaks;
        analyser.analyse(samples.data(), length, gaussian, 22050.0, peaks);
        ASSERT_EQ(analyser.magnitudes().size(), m.size());
        const double scale = *std::max_element(m.begin(), m.end());
        for (size_t k = 0; k < m.size(); ++k)
            EXPECT_NEAR(analyser.magnitudes()[k], std::max(0.0, m[k] - 2.5 * b[k]), 1e-9 * scale) << "bin " << k;
        (gaussian ? withWindow : without) = analyser.magnitudes();
    }
    EXPECT_NE(withWindow, without);
}

// Random spectra of several kinds: spread, tie-heavy, sparse, all zero, and values
// over a huge range (which forces coarser buckets).
std::vector<double> randomSpectrum(std::mt19937& rng, size_t half, int kind) {
    std::vector<double> m(half);
    std::uniform_real_distribution<double> value(0.0, 100.0);
    std::uniform_int_distribution<int> level(0, 4);
    std::uniform_int_distribution<int> exponent(-300, 300);
    for (double& v : m) {
        switch (kind) {
            case 0: v = value(rng); break;
            case 1: v = level(rng); break;
            case 2: v = std::exp(value(rng) / 10.0); break;
            case 3: v = level(rng) == 0 ? value(rng) : 0.0; break;
            case 4: v = 0.0; break;
            default: v = std::ldexp(1.0 + value(rng) / 100.0, exponent(rng)); break;
        }
    }
    if (half > 0) m[0] = 0.0;
    return m;
}

// The bucketed window must give exactly the medians of sorting every window,
// including ties, zeros and windows reaching past the top.
TEST(MedianBackground, MatchesSortingEveryWindowExactly) {
    std::mt19937 rng(11);
    MedianScratch scratch;  // reused across spectra, as the analyser does
    for (size_t half : {1u, 2u, 3u, 17u, 64u, 500u, 2048u, 8192u, 32768u}) {
        for (int kind = 0; kind < 6; ++kind) {
            const std::vector<double> m = randomSpectrum(rng, half, kind);
            std::vector<double> fast;
            medianBackground(m, fast, scratch);
            const std::vector<double> plain = plainforms::medianBackground(m);
            ASSERT_EQ(fast.size(), half);
            for (size_t k = 0; k < half; ++k)
                ASSERT_EQ(fast[k], plain[k]) << "half " << half << " kind " << kind << " bin " << k;
        }
    }
}

// Magnitude spectra of audio frames: tones over noise, quantised quiet noise (many
// equal values) and silence.
TEST(MedianBackground, MatchesSortingEveryWindowOnAudioSpectra) {
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0.0, 300.0);
    std::uniform_int_distribution<int> quiet(-1, 1);
    for (int length : {3000, 11025, 44100}) {
        for (int kind = 0; kind < 3; ++kind) {
            const int c = fftSizeFor(length);
            RealFft fft(c);
            for (int i = 0; i < c; ++i) {
                double x = 0.0;
                if (i < length && kind == 0) x = std::lround(4000.0 * std::sin(0.05 * i) + 2000.0 * std::sin(0.31 * i) + noise(rng));
                if (i < length && kind == 1) x = quiet(rng);
                fft.input()[i] = x * (i < length ? gaussianWindow(i, length) : 0.0);
            }
            fft.execute();
            std::vector<double> m(static_cast<size_t>(c / 2), 0.0);
            for (int k = 1; k < c / 2; ++k) m[static_cast<size_t>(k)] = std::abs(fft.output()[k]) / c;
            MedianScratch scratch;
            std::vector<double> fast;
            medianBackground(m, fast, scratch);
            EXPECT_EQ(fast, plainforms::medianBackground(m)) << length << " kind " << kind;
        }
    }
}

constexpr double kRate = 22050.0;
constexpr int kSize = 1024;  // 512 bins

double pitchOfBin(double bin) { return 12.0 * std::log2(bin * kRate / (kSize * 440.0)) + 47.0; }

std::vector<double> spectrumWith(std::initializer_list<std::pair<int, double>> bins) {
    std::vector<double> m(kSize / 2, 0.0);
    for (auto [k, v] : bins) m[static_cast<size_t>(k)] = v;
    return m;
}

TEST(PickFramePeaks, SymmetricPeakSitsOnItsBin) {
    std::vector<FramePeak> peaks;
    pickFramePeaks(spectrumWith({{99, 5.0}, {100, 10.0}, {101, 5.0}}), kSize, kRate, peaks);
    ASSERT_EQ(peaks.size(), 1u);
    EXPECT_FLOAT_EQ(peaks[0].pitch, static_cast<float>(pitchOfBin(100.0)));
    EXPECT_FLOAT_EQ(peaks[0].weight, 100.0f);
}

TEST(PickFramePeaks, AsymmetricPeakIsRefinedByAParabola) {
    std::vector<FramePeak> peaks;
    pickFramePeaks(spectrumWith({{99, 4.0}, {100, 10.0}, {101, 6.0}}), kSize, kRate, peaks);
    ASSERT_EQ(peaks.size(), 1u);
    // delta = (4 - 6) / (2 (4 - 20 + 6)) = 0.1; value = -0.18 + 9.9 + 0.33
    EXPECT_FLOAT_EQ(peaks[0].pitch, static_cast<float>(pitchOfBin(100.1)));
    EXPECT_FLOAT_EQ(peaks[0].weight, static_cast<float>(10.05 * 10.05));
}

struct QuarterToneCase {
    const char* what;
    int otherBin;
    double otherValue;
    size_t peaksAt100;
};

class QuarterToneTest : public ::testing::TestWithParam<QuarterToneCase> {};

// Bin 100's quarter-tone window is bins 97..103.
TEST_P(QuarterToneTest, PeakMustBeTheLargestWithinAQuarterTone) {
    const QuarterToneCase& c = GetParam();
    std::vector<FramePeak> peaks;
    pickFramePeaks(spectrumWith({{100, 10.0}, {c.otherBin, c.otherValue}}), kSize, kRate, peaks);
    size_t at100 = 0;
    for (const FramePeak& p : peaks)
        if (std::fabs(p.pitch - static_cast<float>(pitchOfBin(100.0))) < 0.01f) ++at100;
    EXPECT_EQ(at100, c.peaksAt100) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, QuarterToneTest,
                         ::testing::Values(QuarterToneCase{"larger 3 bins up", 103, 11.0, 0},
                                           QuarterToneCase{"larger 3 bins down", 97, 11.0, 0},
                                           QuarterToneCase{"larger 4 bins up", 104, 11.0, 1},
                                           QuarterToneCase{"larger 4 bins down", 96, 11.0, 1},
                                           QuarterToneCase{"equal 3 bins up", 103, 10.0, 1},
                                           QuarterToneCase{"smaller 2 bins up", 102, 9.0, 1}));

TEST(PickFramePeaks, EdgeBinsAreNeverPeaks) {
    std::vector<FramePeak> peaks;
    pickFramePeaks(spectrumWith({{1, 10.0}, {511, 10.0}}), kSize, kRate, peaks);
    EXPECT_TRUE(peaks.empty());
    pickFramePeaks(spectrumWith({{2, 10.0}, {510, 10.0}}), kSize, kRate, peaks);
    EXPECT_EQ(peaks.size(), 2u);
}

std::vector<int32_t> tone(double hz, int length, double amplitude) {
    std::vector<int32_t> s(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
        s[static_cast<size_t>(i)] = static_cast<int32_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * i / kRate)));
    return s;
}

class SineFrameTest : public ::testing::TestWithParam<bool> {};

TEST_P(SineFrameTest, FindsTheToneAtItsPitch) {
    const bool gaussian = GetParam();
    FramePeakAnalyser analyser;
    std::vector<FramePeak> peaks;
    auto samples = tone(440.0, 4000, 10000.0);
    analyser.analyse(samples.data(), 4000, gaussian, kRate, peaks);
    EXPECT_EQ(analyser.fftSize(), 4096);
    ASSERT_FALSE(peaks.empty());
    size_t loudest = 0;
    for (size_t i = 1; i < peaks.size(); ++i)
        if (peaks[i].weight > peaks[loudest].weight) loudest = i;
    EXPECT_NEAR(peaks[loudest].pitch, 47.0, 0.1);
    for (size_t i = 0; i < peaks.size(); ++i) {
        if (i == loudest) continue;
        EXPECT_LT(peaks[i].weight, peaks[loudest].weight * 1e-3);
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, SineFrameTest, ::testing::Values(false, true));

TEST(FramePeakAnalyser, SilenceHasNoPeaks) {
    FramePeakAnalyser analyser;
    std::vector<FramePeak> peaks;
    std::vector<int32_t> silence(2000, 0);
    analyser.analyse(silence.data(), 2000, false, kRate, peaks);
    EXPECT_TRUE(peaks.empty());
}

}  // namespace

// The queue of quarter-tone maxima must keep exactly the peaks of checking every bin.
TEST(PickFramePeaks, MatchesCheckingEveryBinExactly) {
    std::mt19937 rng(23);
    for (size_t half : {2u, 3u, 4u, 5u, 64u, 500u, 8192u, 32768u}) {
        for (int kind = 0; kind < 6; ++kind) {
            std::vector<double> m = randomSpectrum(rng, half, kind);
            // Half the bins cleared, as the background subtraction leaves them.
            if (kind == 0 || kind == 2)
                for (size_t k = 0; k < half; k += 2) m[k] = 0.0;
            std::vector<FramePeak> fast;
            pickFramePeaks(m, static_cast<int>(2 * half), 22050.0, fast);
            const std::vector<FramePeak> plain = plainforms::framePeaks(m, static_cast<int>(2 * half), 22050.0);
            ASSERT_EQ(fast.size(), plain.size()) << "half " << half << " kind " << kind;
            for (size_t i = 0; i < fast.size(); ++i) {
                ASSERT_EQ(fast[i].pitch, plain[i].pitch) << i;
                ASSERT_EQ(fast[i].weight, plain[i].weight) << i;
            }
        }
    }
}

// Frame after frame of changing lengths (transform sizes and windows come and go, and
// longer frames leave samples behind in a transform's input), the analyser must give
// exactly the peaks of the plain steps done afresh for each frame.
class AnalyserVariant : public ::testing::TestWithParam<bool> {
protected:
    // The per-bin loops may take their AVX variant (where the processor has it) or not.
    void SetUp() override { avxVariantsAllowed = GetParam(); }
    void TearDown() override { avxVariantsAllowed = true; }
};

TEST_P(AnalyserVariant, MatchesThePlainStepsFrameAfterFrame) {
    std::mt19937 rng(17);
    std::normal_distribution<double> noise(0.0, 400.0);
    FramePeakAnalyser analyser;
    const int32_t lengths[] = {44100, 44144, 11025, 44100, 30000, 44144, 44188, 3, 0, 16384, 16385, 44100, 5000, 11025};
    int frame = 0;
    for (int32_t length : lengths) {
        for (bool gaussian : {true, false}) {
            std::vector<int32_t> samples(static_cast<size_t>(length));
            for (int32_t i = 0; i < length; ++i)
                samples[static_cast<size_t>(i)] = static_cast<int32_t>(
                    std::lround(3000.0 * std::sin(0.031 * i * (1 + frame % 3)) + 1500.0 * std::sin(0.29 * i) + noise(rng)));
            std::vector<FramePeak> fast;
            analyser.analyse(samples.data(), length, gaussian, 22050.0, fast);
            const std::vector<FramePeak> plain = plainforms::peaksOfFrame(samples.data(), length, gaussian, 22050.0);
            ASSERT_EQ(fast.size(), plain.size()) << "frame " << frame;
            for (size_t i = 0; i < fast.size(); ++i) {
                ASSERT_EQ(fast[i].pitch, plain[i].pitch) << "frame " << frame << " peak " << i;
                ASSERT_EQ(fast[i].weight, plain[i].weight) << "frame " << frame << " peak " << i;
            }
            ++frame;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FramePeakAnalyser, AnalyserVariant, ::testing::Bool());

// The medians and peaks of random and tie-heavy spectra with the SSE2 forms, which
// processors without AVX run.
TEST(MedianBackground, WithoutAvxMatchesSortingEveryWindowExactly) {
    avxVariantsAllowed = false;
    std::mt19937 rng(41);
    MedianScratch scratch;
    for (size_t half : {3u, 64u, 2048u, 32768u}) {
        for (int kind = 0; kind < 6; ++kind) {
            std::vector<double> m = randomSpectrum(rng, half, kind);
            std::vector<double> fast;
            medianBackground(m, fast, scratch);
            ASSERT_EQ(fast, plainforms::medianBackground(m)) << "half " << half << " kind " << kind;
            for (size_t k = 0; k < half; k += 2) m[k] = 0.0;
            std::vector<FramePeak> peaks;
            pickFramePeaks(m, static_cast<int>(2 * half), 22050.0, peaks);
            const std::vector<FramePeak> plain = plainforms::framePeaks(m, static_cast<int>(2 * half), 22050.0);
            ASSERT_EQ(peaks.size(), plain.size());
            for (size_t i = 0; i < peaks.size(); ++i) ASSERT_EQ(peaks[i].pitch, plain[i].pitch);
        }
    }
    avxVariantsAllowed = true;
}
