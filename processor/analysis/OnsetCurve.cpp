#include "analysis/OnsetCurve.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "analysis/FilterSection.h"
#include "analysis/RealFft.h"
#include "analysis/WideLanes.h"
#include "api/StageProgress.h"
#include "audio/SampleStream.h"

// Eight-lane values pass only between inlined helpers here, never across compiled units.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace kalderin {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSmoothingDamping = 0.00001;
// Band smoother over 21 hops and final smoother over 101 hops, as q values at this hop.
constexpr double kBandSmootherQ = kOnsetHop * 209.22989399999997 / kOnsetRate;
constexpr double kFinalSmootherQ = kOnsetHop * 41.908810599999995 / kOnsetRate;
constexpr int kHistory = 9;

// x[i] = (frame[i] - mean) * window[i]: the sample widened to double, then the mean
// subtracted, then the product; four samples at a time.
inline __attribute__((always_inline)) void windowFrameLanes(const int32_t* frame, double mean, const double* window,
                                                             double* x) {
    typedef int32_t IntLanes4 __attribute__((vector_size(16)));
    const DoubleLanes4 means = {mean, mean, mean, mean};
    for (int i = 0; i < kOnsetFrameSize; i += 4) {
        IntLanes4 samples;
        std::memcpy(&samples, frame + i, sizeof samples);
        storeLanes(x + i, (__builtin_convertvector(samples, DoubleLanes4) - means) * loadLanes(window + i));
    }
}
void windowFramePlain(const int32_t* frame, double mean, const double* window, double* x) {
    windowFrameLanes(frame, mean, window, x);
}
KALDERIN_AVX_VARIANT void windowFrameAvx(const int32_t* frame, double mean, const double* window, double* x) {
    windowFrameLanes(frame, mean, window, x);
}

// |X_i| as floats for bins 1..kOnsetBins-1 of an FFT output laid out re0, im0, re1, ...
// Two bins at a time where the processor has double pairs; the same operations either way.
void bandMagnitudes(const double* bins, float* out) {
    static_assert((kOnsetBins - 1) % 2 == 0, "bins 1.. come in pairs");
#if defined(__SSE2__)
    for (int i = 1; i < kOnsetBins; i += 2) {
        const __m128d a = _mm_loadu_pd(bins + 2 * i);      // re_i, im_i
        const __m128d b = _mm_loadu_pd(bins + 2 * i + 2);  // re_i+1, im_i+1
        const __m128d re = _mm_unpacklo_pd(a, b), im = _mm_unpackhi_pd(a, b);
        const __m128d m = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(re, re), _mm_mul_pd(im, im)));
        out[i] = static_cast<float>(_mm_cvtsd_f64(m));
        out[i + 1] = static_cast<float>(_mm_cvtsd_f64(_mm_unpackhi_pd(m, m)));
    }
#else
    for (int i = 1; i < kOnsetBins; ++i) {
        const double re = bins[2 * i], im = bins[2 * i + 1];
        out[i] = static_cast<float>(std::sqrt(re * re + im * im));
    }
#endif
}

// Serves the frames of consecutive hops from one buffer refilled a block of hops at a
// time, so overlapping frames are read from the source only once.
class HopFrameReader {
public:
    HopFrameReader(SampleStream& source, int64_t firstCentre)
        : source_(source), firstCentre_(firstCentre),
          buffer_(static_cast<size_t>((kHopsPerBlock - 1) * kOnsetHop + kOnsetFrameSize)) {}

    // The kOnsetFrameSize samples centred on firstCentre + hop * kOnsetHop; hops must not decrease.
    const int32_t* frame(int64_t hop) {
        if (!filled_ || hop >= blockHop_ + kHopsPerBlock) fill(hop);
        return buffer_.data() + (hop - blockHop_) * kOnsetHop;
    }

private:
    static constexpr int64_t kHopsPerBlock = 512;

    void fill(int64_t hop) {
        blockHop_ = hop;
        filled_ = true;
        int64_t first = firstCentre_ + hop * kOnsetHop - kOnsetFrameSize / 2;
        int64_t count = static_cast<int64_t>(buffer_.size());
        std::fill(buffer_.begin(), buffer_.end(), 0);
        // Only the part inside the stream is read; everything outside it is silence.
        int64_t from = std::max<int64_t>(first, 0);
        int64_t to = std::min<int64_t>(first + count, source_.length());
        if (to > from)
            source_.read_range(buffer_.data() + (from - first), static_cast<int32_t>(from),
                               static_cast<int32_t>(to - from));
    }

    SampleStream& source_;
    int64_t firstCentre_;
    std::vector<int32_t> buffer_;
    int64_t blockHop_ = 0;
    bool filled_ = false;
};

}  // namespace

SmoothingRow::SmoothingRow(double q, double damping, int bands)
    : bands_(bands), groups_(static_cast<size_t>((bands + 7) / 8)) {
    SlidingDftFilter prototype;
    prototype.design(0.0, q, damping);
    ringSize_ = prototype.windowN() + 2;
    ring_.assign(static_cast<size_t>(ringSize_) * groups_ * 8, 0.0f);
    state_.assign(groups_ * 5 * 16, 0.0f);
    coefficients_.assign(5 * 48, 0.0f);
    for (int k = 0; k < 5; ++k) {
        const SlidingDftFilter::Section s = prototype.section(k);
        const float values[6] = {s.pr, s.pi, s.cr, s.ci, s.dr, s.di};
        for (int c = 0; c < 6; ++c)
            std::fill_n(coefficients_.begin() + (k * 6 + c) * 8, 8, values[c]);
    }
    // Sections -k and k mirror each other when their poles and comb coefficients are
    // complex conjugates and their input coefficients are equal and real.
    mirrored_ = true;
    for (int k = 0; k < 2; ++k) {
        const SlidingDftFilter::Section a = prototype.section(k), b = prototype.section(4 - k);
        mirrored_ = mirrored_ && a.pr == b.pr && a.pi == -b.pi && a.cr == b.cr && a.ci == 0.0f && b.ci == 0.0f &&
                    a.dr == b.dr && a.di == -b.di;
    }
    avx_ = processorRunsAvx();
}

namespace {

// The band smoothers of one hop, eight bands at a time: the same operations, in the same
// order, as SlidingDftFilter::push for each band. `coefficients` holds per section k the
// eight-fold pr, pi, cr, ci, dr, di; `state` per group and section the eight yr, then yi.
inline __attribute__((always_inline)) void smoothGroups(const float* coefficients, float* state, const float* entering,
                                                        const float* leaving, size_t groups, bool mirrored,
                                                        float* out) {
    for (size_t g = 0; g < groups; ++g) {
        const FloatLanes8 x = loadLanes(entering + 8 * g);
        const FloatLanes8 old = loadLanes(leaving + 8 * g);
        float* y = state + g * 80;
        FloatLanes8 r[5];
        // At frequency 0 sections -k and k are mirror images: with real inputs their real
        // parts are the same numbers (only a zero may differ in sign, and the running sum,
        // which starts at +0, cannot tell), so then sections 0..2 are computed and the sum
        // takes sections 2 and 1 again in the places of -2 and -1.
        const size_t first = mirrored ? 2 : 0;
        for (size_t k = first; k < 5; ++k) {
            const float* c = coefficients + k * 48;
            const FloatLanes8 pr = loadLanes(c), pi = loadLanes(c + 8), cr = loadLanes(c + 16);
            const FloatLanes8 ci = loadLanes(c + 24), dr = loadLanes(c + 32), di = loadLanes(c + 40);
            FloatLanes8 yr = loadLanes(y + k * 16), yi = loadLanes(y + k * 16 + 8);
            stepFilterSection(pr, pi, cr, ci, dr, di, x, old, yr, yi);
            storeLanes(y + k * 16, yr);
            storeLanes(y + k * 16 + 8, yi);
            r[k] = yr;
        }
        if (mirrored) {
            r[0] = r[4];
            r[1] = r[3];
        }
        FloatLanes8 sum = {};
        sum += r[0];
        sum += r[1];
        sum += r[2];
        sum += r[3];
        sum += r[4];
        storeLanes(out + 8 * g, sum);
    }
}

void smoothGroupsPlain(const float* coefficients, float* state, const float* entering, const float* leaving,
                       size_t groups, bool mirrored, float* out) {
    smoothGroups(coefficients, state, entering, leaving, groups, mirrored, out);
}
KALDERIN_AVX_VARIANT void smoothGroupsAvx(const float* coefficients, float* state, const float* entering,
                                          const float* leaving, size_t groups, bool mirrored, float* out) {
    smoothGroups(coefficients, state, entering, leaving, groups, mirrored, out);
}

// The 9-tap differentiator over the last 9 hops, taps summed newest first, four bins at
// a time; only rising bands count, each weighted by the reciprocal of its bin, added in
// bin order. Adding 0 for a band that does not rise leaves the sum as it is: it starts
// at +0 and only grows.
inline __attribute__((always_inline)) double rises(const double* const* tap, const double* bins,
                                                  const int64_t* counts) {
    typedef int64_t Mask4 __attribute__((vector_size(32)));
    static constexpr double w[9] = {0.02924650959416083,  -0.1952474466366462, 0.2559768214711681,
                                    0.2219372803708812,   0.0,                 -0.2219372803708812,
                                    -0.2559768214711681, 0.1952474466366462,  -0.02924650959416083};
    const DoubleLanes4 zero = {};
    double sum = 0.0;
    for (size_t b = 0; b < kDiffBins; b += 4) {
        DoubleLanes4 rise = {};
#pragma GCC unroll 9
        for (int j = 0; j < 9; ++j) {
            const DoubleLanes4 wj = {w[j], w[j], w[j], w[j]};
            rise += wj * loadLanes(tap[j] + b);
        }
        // The share of a rising, counted bin, and +0 for the others.
        Mask4 counted;
        std::memcpy(&counted, counts + b, sizeof counted);
        const Mask4 take = (rise > zero) & counted;
        const DoubleLanes4 share = reinterpret_cast<DoubleLanes4>(reinterpret_cast<Mask4>(rise / loadLanes(bins + b)) & take);
        double shares[4];
        storeLanes(shares, share);
        sum += shares[0];
        sum += shares[1];
        sum += shares[2];
        sum += shares[3];
    }
    return sum;
}

double risesPlain(const double* const* tap, const double* bins, const int64_t* counts) {
    return rises(tap, bins, counts);
}
KALDERIN_AVX_VARIANT double risesAvx(const double* const* tap, const double* bins, const int64_t* counts) {
    return rises(tap, bins, counts);
}

}  // namespace

void SmoothingRow::push(const float* in, float* out) {
    float* entering = ring_.data() + static_cast<size_t>(pos_) * groups_ * 8;
    std::memcpy(entering, in, groups_ * 8 * sizeof(float));
    pos_ = pos_ + 1 == ringSize_ ? 0 : pos_ + 1;
    const float* leaving = ring_.data() + static_cast<size_t>(pos_) * groups_ * 8;
    if (avx_)
        smoothGroupsAvx(coefficients_.data(), state_.data(), entering, leaving, groups_, mirrored_, out);
    else
        smoothGroupsPlain(coefficients_.data(), state_.data(), entering, leaving, groups_, mirrored_, out);
}

OnsetDetector::OnsetDetector()
    : fft_(kOnsetFrameSize),
      window_(kOnsetFrameSize),
      bandSmoothers_(kBandSmootherQ, kSmoothingDamping, kOnsetBins),
      history_(kHistory * kDiffBins, 0.0) {
    for (size_t bin = 0; bin < kDiffBins; ++bin) {
        laneCounts_[bin] = bin >= 1 && bin < static_cast<size_t>(kOnsetBins) ? -1 : 0;
        binOfLane_[bin] = bin >= 1 ? static_cast<double>(bin) : 1.0;  // bin 0 never counts; 1 keeps its lane finite
    }
    avx_ = processorRunsAvx();
    magnitudes_.assign(static_cast<size_t>(bandSmoothers_.paddedBands()), 0.0f);
    smoothed_.assign(static_cast<size_t>(bandSmoothers_.paddedBands()), 0.0f);
    // Blackman window divided by its mean weight 0.42.
    for (int i = 0; i < kOnsetFrameSize; ++i) {
        // Angles as 2πi/(n−1) and 4πi/(n−1), in that order of operations: the window
        // must round exactly as written.
        const double n1 = kOnsetFrameSize - 1;
        window_[static_cast<size_t>(i)] =
            (0.84 - std::cos(2.0 * kPi * i / n1) + 0.16 * std::cos(4.0 * kPi * i / n1)) * 1.1904761904761905;
    }
    finalSmoother_.design(0.0, kFinalSmootherQ, kSmoothingDamping);
}

float OnsetDetector::push(const int32_t* frame) {
    int64_t total = 0;
    for (int i = 0; i < kOnsetFrameSize; ++i) total += frame[i];
    return push(frame, total);
}

float OnsetDetector::push(const int32_t* frame, int64_t total) {
    const double mean = static_cast<double>(total) / kOnsetFrameSize;
    if (avx_)
        windowFrameAvx(frame, mean, window_.data(), fft_.input());
    else
        windowFramePlain(frame, mean, window_.data(), fft_.input());
    fft_.execute();
    bandMagnitudes(reinterpret_cast<const double*>(fft_.output()), magnitudes_.data());
    bandSmoothers_.push(magnitudes_.data(), smoothed_.data());

    newest_ = newest_ == 0 ? kHistory - 1 : newest_ - 1;
    double* newestRow = history_.data() + static_cast<size_t>(newest_) * kDiffBins;
    for (size_t bin = 0; bin < kDiffBins; ++bin) newestRow[bin] = smoothed_[bin];
    const double* tap[kHistory];
    for (int j = 0; j < kHistory; ++j)
        tap[j] = history_.data() + static_cast<size_t>((newest_ + j) % kHistory) * kDiffBins;
    const double sum = avx_ ? risesAvx(tap, binOfLane_.data(), laneCounts_.data())
                            : risesPlain(tap, binOfLane_.data(), laneCounts_.data());
    finalSmoother_.push(static_cast<float>(sum));
    return finalSmoother_.re();
}

std::vector<float> computeOnsetCurve(SampleStream& source, int32_t start, int32_t length) {
    const int64_t warmUp = static_cast<int64_t>(kOnsetWarmUpHops) * kOnsetHop;
    const int64_t total = static_cast<int64_t>(std::max<int32_t>(length, 0)) + warmUp;
    const int64_t hops = (total + kOnsetHop - 1) / kOnsetHop;  // k * hop < total

    std::vector<float> onset;
    onset.reserve(static_cast<size_t>(std::max<int64_t>(hops - kOnsetWarmUpHops, 0)));
    OnsetDetector detector;
    HopFrameReader reader(source, start);
    StageProgress progress(total);
    // Consecutive frames overlap but for one hop: the frame sum moves by the hop that
    // leaves and the hop that enters, in exact integer arithmetic.
    int64_t frameSum = 0, leaving = 0;
    for (int64_t k = 0; k < hops; ++k) {
        const int32_t* frame = reader.frame(k);
        if (k == 0) {
            for (int i = 0; i < kOnsetFrameSize; ++i) frameSum += frame[i];
        } else {
            frameSum -= leaving;
            for (int i = kOnsetFrameSize - kOnsetHop; i < kOnsetFrameSize; ++i) frameSum += frame[i];
        }
        leaving = 0;
        for (int i = 0; i < kOnsetHop; ++i) leaving += frame[i];
        float value = detector.push(frame, frameSum);
        if (k >= kOnsetWarmUpHops) onset.push_back(value);
        progress.step(k * kOnsetHop + 1);
    }
    return onset;
}

}  // namespace kalderin
