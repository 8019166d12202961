#include "analysis/OnsetCurve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <tuple>

#include "analysis/RealFft.h"
#include "analysis/SlidingDftFilter.h"
#include "analysis/WideLanes.h"
#include "tests/analysis/BeatTestSignals.h"
#include "tests/analysis/PlainOnsetCurve.h"

using namespace kalderin;

namespace {

struct LengthCase {
    int32_t length;
    size_t values;
};

class OnsetLength : public ::testing::TestWithParam<LengthCase> {};

// Hops k with 44k < length + 2816, minus the 64 warm-up hops.
TEST_P(OnsetLength, OneValuePerHopOfTheRange) {
    MemorySampleStream silence({}, 22050);
    std::vector<float> onset = computeOnsetCurve(silence, 0, GetParam().length);
    EXPECT_EQ(onset.size(), GetParam().values);
    EXPECT_TRUE(std::all_of(onset.begin(), onset.end(), [](float v) { return v == 0.0f; }));
}

INSTANTIATE_TEST_SUITE_P(OnsetCurve, OnsetLength,
                         ::testing::Values(LengthCase{4, 1}, LengthCase{44, 1}, LengthCase{45, 2},
                                           LengthCase{5632, 128}, LengthCase{5633, 129}));

// Index of the largest value.
size_t peakHop(const std::vector<float>& onset) {
    return static_cast<size_t>(std::max_element(onset.begin(), onset.end()) - onset.begin());
}

std::vector<int16_t> oneClick(size_t length, size_t at) {
    std::vector<int16_t> s(length, 0);
    std::vector<int16_t> click = beattest::clickTrack(1.0, 1e9, 0.0);
    std::copy(click.begin(), click.begin() + 400, s.begin() + static_cast<long>(at));
    return s;
}

class ClickPosition : public ::testing::TestWithParam<int> {};

// The warm-up delay is taken out: wherever the click lies, the onset peaks the same
// four hops before the click's own hop (the band magnitudes rise fastest while the
// burst enters the frame window), to within one hop.
TEST_P(ClickPosition, PeaksOnTheClick) {
    const size_t at = static_cast<size_t>(GetParam());
    MemorySampleStream stream(oneClick(22050, at), 22050);
    std::vector<float> onset = computeOnsetCurve(stream, 0, stream.length());
    EXPECT_NEAR(static_cast<double>(peakHop(onset)), static_cast<double>(at) / 44.0 - 4.0, 1.0);
    EXPECT_GT(onset[peakHop(onset)], 100.0f);
}

INSTANTIATE_TEST_SUITE_P(OnsetCurve, ClickPosition, ::testing::Values(3000, 11000, 19000));

// The onset curve written out bin by bin as the stage describes it: one frame of 512
// samples centred on every hop, mean removed, Blackman window over 0.42, one smoothing
// filter per bin, the 9-tap differentiator, positive rises over their bin, the final
// smoother, and the 64 warm-up hops dropped. Only the FFT is shared with the engine.
std::vector<float> plainOnsetCurve(SampleStream& source, int32_t start, int32_t length) {
    const double pi = 3.14159265358979323846;
    const int n = 512, hop = 44, bins = 139, warmUp = 64;
    const double w[9] = {0.02924650959416083,  -0.1952474466366462, 0.2559768214711681,
                         0.2219372803708812,   0.0,                 -0.2219372803708812,
                         -0.2559768214711681,  0.1952474466366462,  -0.02924650959416083};
    std::vector<SlidingDftFilter> band(bins);
    for (auto& f : band) f.design(0.0, hop * 209.22989399999997 / 22050, 0.00001);
    SlidingDftFilter finalSmoother;
    finalSmoother.design(0.0, hop * 41.908810599999995 / 22050, 0.00001);
    std::vector<std::vector<float>> hist(bins, std::vector<float>(9, 0.0f));  // newest first
    RealFft fft(n);
    std::vector<float> onset;
    for (int64_t k = 0; k * hop < static_cast<int64_t>(length) + warmUp * hop; ++k) {
        const int64_t first = start + k * hop - n / 2;
        std::vector<int32_t> x(n);
        double sum = 0.0;
        for (int i = 0; i < n; ++i) {
            x[static_cast<size_t>(i)] = source.sample_at(static_cast<int32_t>(first + i));
            sum += x[static_cast<size_t>(i)];
        }
        const double mean = sum / n;
        for (int i = 0; i < n; ++i) {
            const double window = (0.84 - std::cos(2 * pi * i / (n - 1)) + 0.16 * std::cos(4 * pi * i / (n - 1))) *
                                  1.1904761904761905;
            fft.input()[i] = (x[static_cast<size_t>(i)] - mean) * window;
        }
        fft.execute();
        double rises = 0.0;
        for (int i = 1; i < bins; ++i) {
            const std::complex<double> X = fft.output()[i];
            const float m = static_cast<float>(std::sqrt(X.real() * X.real() + X.imag() * X.imag()));
            band[static_cast<size_t>(i)].push(m);
            std::vector<float>& h = hist[static_cast<size_t>(i)];
            h.insert(h.begin(), band[static_cast<size_t>(i)].re());
            h.pop_back();
            double d = 0.0;
            for (int j = 0; j < 9; ++j) d += w[j] * h[static_cast<size_t>(j)];
            if (d > 0) rises += d / i;
        }
        finalSmoother.push(static_cast<float>(rises));
        if (k >= warmUp) onset.push_back(finalSmoother.re());
    }
    return onset;
}

struct ReferenceCase {
    const char* name;
    std::vector<int16_t> samples;
    int32_t start, length;
};

class OnsetReference : public ::testing::TestWithParam<ReferenceCase> {};

// Bit for bit: any change to a weight, the window, the frame centre, the mean removal
// or the bin weighting shows up here.
TEST_P(OnsetReference, MatchesThePlainPerBinFormBitForBit) {
    MemorySampleStream stream(GetParam().samples, 22050);
    MemorySampleStream same(GetParam().samples, 22050);
    std::vector<float> onset = computeOnsetCurve(stream, GetParam().start, GetParam().length);
    std::vector<float> want = plainOnsetCurve(same, GetParam().start, GetParam().length);
    ASSERT_EQ(onset.size(), want.size());
    for (size_t m = 0; m < want.size(); ++m) ASSERT_EQ(onset[m], want[m]) << "value " << m;
}

// Clicks on an offset (so every frame has a mean to remove), cut to a short stretch.
std::vector<int16_t> clicksOnAnOffset() {
    std::vector<int16_t> s = beattest::clickTrack(0.6, 3000.0, 700.0, 12000.0);
    for (auto& v : s) v = static_cast<int16_t>(v + 2500);
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    OnsetCurve, OnsetReference,
    ::testing::Values(ReferenceCase{"ClicksFromTheStart", clicksOnAnOffset(), 0, 13230},
                      ReferenceCase{"ClicksFromALaterStart", clicksOnAnOffset(), 1017, 9000},
                      ReferenceCase{"RangePastTheEnd", clicksOnAnOffset(), 5000, 12000}),
    [](const ::testing::TestParamInfo<ReferenceCase>& info) { return std::string(info.param.name); });

TEST(OnsetCurveTest, ValueZeroBelongsToTheStartOfTheRange) {
    MemorySampleStream stream(oneClick(22050, 11000), 22050);
    std::vector<float> whole = computeOnsetCurve(stream, 0, stream.length());
    std::vector<float> later = computeOnsetCurve(stream, 4400, stream.length() - 4400);
    // Shifting the start by 100 hops shifts the curve by 100 values, sample for sample.
    ASSERT_EQ(later.size() + 100, whole.size());
    for (size_t m = 0; m < later.size(); ++m) ASSERT_EQ(later[m], whole[m + 100]) << "value " << m;
}

// A chord of five partials from sample `from` to sample `to` in a one-second stream.
std::vector<int16_t> chord(size_t from, size_t to) {
    std::vector<int16_t> s(22050, 0);
    for (size_t i = from; i < to; ++i) {
        double v = 0.0;
        for (double hz : {300.0, 700.0, 1300.0, 2100.0, 3500.0}) v += 3000.0 * std::sin(2 * 3.141592653589793 * hz * i / 22050);
        s[i] = static_cast<int16_t>(v);
    }
    return s;
}

TEST(OnsetCurveTest, SteadySoundGivesNoOnsetOnceTheFiltersSettle) {
    // A chord that starts at sample 2000 and holds: one onset, then only the small ripple of
    // the frame mean and the low bins as the partials slide through the frames.
    MemorySampleStream stream(chord(2000, 22050), 22050);
    std::vector<float> onset = computeOnsetCurve(stream, 0, 17000);
    float start = *std::max_element(onset.begin(), onset.begin() + 100);
    float later = 0.0f;
    for (size_t m = 200; m < onset.size(); ++m) later = std::max(later, std::abs(onset[m]));
    EXPECT_GT(start, 100.0f);
    EXPECT_LT(later, 0.03f * start);
}

TEST(OnsetCurveTest, OnlyRisesCount) {
    // A strong onset where the chord starts (hop 114), a much weaker one where it stops
    // (hop 273): falling magnitudes are not counted, only the differentiator's side lobes.
    MemorySampleStream stream(chord(5000, 12000), 22050);
    std::vector<float> onset = computeOnsetCurve(stream, 0, stream.length());
    float rise = *std::max_element(onset.begin() + 90, onset.begin() + 140);
    float fall = *std::max_element(onset.begin() + 245, onset.begin() + 300);
    EXPECT_GT(rise, 100.0f);
    EXPECT_LT(fall, 0.4f * rise);
}


// The band smoothers run side by side must give exactly what one filter per band gives.
class SmoothingRowWidth : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(SmoothingRowWidth, MatchesOneFilterPerBandBitForBit) {
    const int bands = std::get<0>(GetParam());
    avxVariantsAllowed = std::get<1>(GetParam());
    const double q = 44 * 209.22989399999997 / 22050;
    SmoothingRow row(q, 0.00001, bands);
    avxVariantsAllowed = true;
    ASSERT_EQ(row.paddedBands() % 8, 0);
    ASSERT_GE(row.paddedBands(), bands);
    std::vector<SlidingDftFilter> filters(static_cast<size_t>(bands));
    for (auto& f : filters) f.design(0.0, q, 0.00001);

    std::mt19937 random(3);
    std::uniform_real_distribution<float> level(0.0f, 50000.0f);
    std::vector<float> in(static_cast<size_t>(row.paddedBands())), out(in.size());
    for (int hop = 0; hop < 300; ++hop) {
        for (int b = 0; b < bands; ++b) in[static_cast<size_t>(b)] = hop % 50 < 3 ? level(random) : 0.0f;
        row.push(in.data(), out.data());
        for (int b = 0; b < bands; ++b) {
            filters[static_cast<size_t>(b)].push(in[static_cast<size_t>(b)]);
            ASSERT_EQ(out[static_cast<size_t>(b)], filters[static_cast<size_t>(b)].re()) << "hop " << hop << " band " << b;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(OnsetCurve, SmoothingRowWidth,
                         ::testing::Combine(::testing::Values(1, 4, 8, 139), ::testing::Bool()));

}  // namespace

namespace {

// Signals for the comparison with the plain form: noise, near-silence of a few
// levels (many equal values and exact zeros), clicks, and a loud square wave.
std::vector<int16_t> testSignal(int kind, size_t length) {
    std::mt19937 rng(static_cast<uint32_t>(kind + 1));
    std::vector<int16_t> s(length, 0);
    switch (kind) {
        case 0:
            for (auto& v : s) v = static_cast<int16_t>(static_cast<int32_t>(rng() % 65536) - 32768);
            break;
        case 1:
            for (auto& v : s) v = static_cast<int16_t>(static_cast<int32_t>(rng() % 3) - 1);
            break;
        case 2:
            s = beattest::clickTrack(static_cast<double>(length) / 22050, 5000.0, 300.0);
            break;
        default:
            for (size_t i = 0; i < length; ++i) s[i] = (i / 37) % 2 ? 32767 : -32768;
            break;
    }
    return s;
}

}  // namespace

class OnsetVariant : public ::testing::TestWithParam<bool> {};

// With and without the AVX variants (where the processor has them).
TEST_P(OnsetVariant, MatchesThePlainFormBitForBit) {
    struct Allow {
        explicit Allow(bool on) { avxVariantsAllowed = on; }
        ~Allow() { avxVariantsAllowed = true; }
    } allow(GetParam());
    for (int kind = 0; kind < 4; ++kind) {
        MemorySampleStream stream(testSignal(kind, 30000), 22050);
        for (auto [start, length] : {std::pair<int32_t, int32_t>{0, 30000}, {1234, 20001}, {-700, 5000}, {29000, 3000}}) {
            const std::vector<float> fast = computeOnsetCurve(stream, start, length);
            const std::vector<float> plain = plainforms::onsetCurve(stream, start, length);
            ASSERT_EQ(fast.size(), plain.size());
            for (size_t m = 0; m < fast.size(); ++m)
                ASSERT_EQ(fast[m], plain[m]) << "kind " << kind << " start " << start << " value " << m;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(OnsetCurve, OnsetVariant, ::testing::Bool());
