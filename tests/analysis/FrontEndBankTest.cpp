// The resonators and the bank: window lengths, the windowed-DFT output, and the
// delay rings that line every bin up on the same window centre.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <tuple>
#include <vector>

#include "analysis/FilterBank.h"
#include "analysis/FrontEnd.h"
#include "analysis/SlidingDftFilter.h"
#include "analysis/WideLanes.h"

namespace kalderin {
namespace {

const double kPi = 3.14159265358979323846;

// A deterministic test signal: two tones and a little pseudo-random noise.
std::vector<float> testSignal(size_t n) {
    std::vector<float> x(n);
    uint32_t seed = 12345;
    for (size_t t = 0; t < n; ++t) {
        seed = seed * 1664525u + 1013904223u;
        double noise = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 200.0;
        x[t] = static_cast<float>(std::round(3000.0 * std::sin(0.31 * t) + 1500.0 * std::sin(0.05 * t + 1.0) + noise));
    }
    return x;
}

// The Blackman-windowed DFT of x[t-N..t] at omega, centred on sample t - N/2, scaled by
// 1/(0.42 (N+1)) and weighted by the damping, summed directly in double precision.
std::complex<double> windowedDft(const std::vector<float>& x, size_t t, int n, double omega, double r) {
    std::complex<double> sum = 0.0;
    for (int m = 0; m <= n && static_cast<size_t>(m) <= t; ++m) {
        double blackman = 0.42 - 0.5 * std::cos(2.0 * kPi * m / n) + 0.08 * std::cos(4.0 * kPi * m / n);
        double c = m - n / 2.0;
        sum += static_cast<double>(x[t - static_cast<size_t>(m)]) * blackman * std::exp(-r * c) *
               std::exp(std::complex<double>(0.0, omega * c));
    }
    return sum / (0.42 * (n + 1));
}

struct FilterCase {
    const char* name;
    double omega;
    double q;
    int expectedN;
};

class SlidingDft : public ::testing::TestWithParam<FilterCase> {};

TEST_P(SlidingDft, RecursionEqualsTheDirectWindowedDft) {
    const FilterCase& fc = GetParam();
    SlidingDftFilter f;
    f.design(fc.omega, fc.q, 0.00001);
    ASSERT_EQ(f.windowN(), fc.expectedN);
    ASSERT_EQ(f.half(), fc.expectedN / 2);

    std::vector<float> x = testSignal(2500);
    double worst = 0.0, biggest = 0.0;
    for (size_t t = 0; t < x.size(); ++t) {
        f.push(x[t]);
        // Check the start-up (partly filled window) and well past several ring wraps.
        if (t == 5 || t == static_cast<size_t>(fc.expectedN) || t % 97 == 0) {
            std::complex<double> want = windowedDft(x, t, fc.expectedN, fc.omega, 0.00001);
            worst = std::max(worst, std::abs(std::complex<double>(f.re(), f.im()) - want));
            biggest = std::max(biggest, std::abs(want));
        }
    }
    // Single-precision recursion against a double sum: the recursion stays within about 1e-5
    // of the largest output (a weight of the window wrong in its fifth digit gives 1e-4).
    EXPECT_LT(worst, 3e-5 * biggest);
}

INSTANTIATE_TEST_SUITE_P(Cases, SlidingDft,
                         ::testing::Values(FilterCase{"Bin0At27Hz", 2 * kPi * 27.5 / 500, 1.0, 420},
                                           FilterCase{"Bin48At55Hz", 2 * kPi * 55.0 / 500, 1.0, 210},
                                           FilterCase{"Bin119", 2 * kPi * 27.5 * std::pow(2.0, 119 / 48.0) / 500,
                                                      1.0, 76},
                                           // At frequency zero: a Blackman-weighted moving average.
                                           FilterCase{"LowPass", 0.0, 0.05, 168},
                                           // 4.185 / 0.39895 = 10.49 rounds to a half of 10.
                                           FilterCase{"LowPassRoundsItsWindowDown", 0.0, 0.39895, 20},
                                           FilterCase{"ShortestWindow", 0.0, 10.0, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FilterBank, BassBankDesign) {
    FilterBank bank;
    designBassBank(bank);
    ASSERT_EQ(bank.count(), 120);
    EXPECT_EQ(bank.maxHalf(), 210);
    struct Row {
        int bin;
        double hz;
        int n;
    };
    // Bins 7 and 22 lie close to a rounding step of the window length (A = 189.49 and 152.59).
    for (Row row : {Row{0, 27.5, 420}, Row{7, 30.425, 378}, Row{22, 37.784, 306}, Row{48, 55.0, 210},
                    Row{96, 110.0, 104}, Row{119, 153.3, 76}}) {
        SCOPED_TRACE(row.bin);
        EXPECT_NEAR(bank.frequency(row.bin), row.hz, 0.05);
        EXPECT_EQ(bank.filter(row.bin).windowN(), row.n);
    }
    EXPECT_DOUBLE_EQ(bank.lowestHz(), 27.5);
    EXPECT_DOUBLE_EQ(bank.inverseLowestHz(), 1.0 / 27.5);
    EXPECT_DOUBLE_EQ(bank.logStep(), 0.25 * std::log(2.0) / 12.0);
    EXPECT_DOUBLE_EQ(bank.inverseLogStep(), 1.0 / (0.25 * std::log(2.0) / 12.0));
}

// Signal kind, and whether the bank may take its AVX variant (where the processor has
// it; the other form is the one every processor runs).
class FilterBankSignal : public ::testing::TestWithParam<std::tuple<int, bool>> {};

// Tones over noise; then a tie-heavy signal of a few small levels and long silences.
std::vector<float> bankSignal(int kind, size_t n) {
    if (kind == 0) return testSignal(n);
    std::vector<float> x(n, 0.0f);
    uint32_t seed = 777;
    for (size_t t = 0; t < n; ++t) {
        seed = seed * 1664525u + 1013904223u;
        if ((t / 700) % 3 != 2) x[t] = static_cast<float>(static_cast<int>(seed >> 30) - 1);
    }
    return x;
}

// Long enough for the bank's sample history to be moved back to its start twice.
TEST_P(FilterBankSignal, EachBinIsExactlyItsSingleFilterDelayedByMaxHalfMinusHalf) {
    avxVariantsAllowed = std::get<1>(GetParam());
    FilterBank bank;
    designBassBank(bank);
    avxVariantsAllowed = true;
    std::vector<SlidingDftFilter> single(static_cast<size_t>(bank.count()));
    for (int i = 0; i < bank.count(); ++i) single[static_cast<size_t>(i)] = bank.filter(i);
    std::vector<float> x = bankSignal(std::get<0>(GetParam()), 9500);
    // The outputs of every single filter, to look back into.
    std::vector<std::vector<std::complex<float>>> history(single.size());
    for (size_t t = 0; t < x.size(); ++t) {
        bank.push(x[t]);
        for (size_t i = 0; i < single.size(); ++i) {
            single[i].push(x[t]);
            history[i].emplace_back(single[i].re(), single[i].im());
        }
        if (t % 50 != 7) continue;
        for (int i = 0; i < bank.count(); ++i) {
            const long back = bank.maxHalf() - bank.filter(i).half();
            const std::complex<float> want =
                static_cast<long>(t) >= back ? history[static_cast<size_t>(i)][t - static_cast<size_t>(back)] : 0.0f;
            ASSERT_EQ(bank.re(i), want.real()) << "bin " << i << " sample " << t;
            ASSERT_EQ(bank.im(i), want.imag()) << "bin " << i << " sample " << t;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FilterBank, FilterBankSignal, ::testing::Combine(::testing::Values(0, 1), ::testing::Bool()));

TEST(FilterBank, EveryBinReportsTheSameWindowCentre) {
    FilterBank bank;
    designBassBank(bank);
    // An impulse: each bin's magnitude follows its Blackman window, whose top is the window
    // centre. After the delay rings every bin peaks when the impulse is maxHalf samples old.
    std::vector<int> peakAt(static_cast<size_t>(bank.count()), -1);
    std::vector<float> best(static_cast<size_t>(bank.count()), -1.0f);
    for (int t = 0; t < 2 * bank.maxHalf() + 20; ++t) {
        bank.push(t == 0 ? 10000.0f : 0.0f);
        for (int i = 0; i < bank.count(); ++i) {
            float m = std::hypot(bank.re(i), bank.im(i));
            if (m > best[static_cast<size_t>(i)]) {
                best[static_cast<size_t>(i)] = m;
                peakAt[static_cast<size_t>(i)] = t;
            }
        }
    }
    for (int i = 0; i < bank.count(); ++i) EXPECT_EQ(peakAt[static_cast<size_t>(i)], bank.maxHalf()) << "bin " << i;
}

TEST(FilterBank, SineOfAmplitudeAGivesAboutHalfAInItsBin) {
    FilterBank bank;
    designBassBank(bank);
    for (int t = 0; t < 1500; ++t) bank.push(static_cast<float>(std::round(1000.0 * std::sin(2 * kPi * 55.0 * t / 500))));
    EXPECT_NEAR(std::hypot(bank.re(48), bank.im(48)), 500.0, 5.0);
}

}  // namespace
}  // namespace kalderin
