#include "analysis/OnsetCurve.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "analysis/RealFft.h"
#include "api/StageProgress.h"
#include "audio/SampleStream.h"

namespace kalderin {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSmoothingDamping = 0.00001;
// Band smoother over 21 hops and final smoother over 101 hops, as q values at this hop.
constexpr double kBandSmootherQ = kOnsetHop * 209.22989399999997 / kOnsetRate;
constexpr double kFinalSmootherQ = kOnsetHop * 41.908810599999995 / kOnsetRate;
constexpr int kHistory = 9;

// x[i] = (frame[i] - mean) * window[i]: the sample widened to double, then the mean
// subtracted, then the product. Two samples at a time where the processor has double
// pairs; the same operations either way.
void windowFrame(const int32_t* frame, double mean, const double* window, double* x) {
#if defined(__SSE2__)
    const __m128d means = _mm_set1_pd(mean);
    for (int i = 0; i < kOnsetFrameSize; i += 4) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frame + i));
        const __m128d low = _mm_cvtepi32_pd(four);
        const __m128d high = _mm_cvtepi32_pd(_mm_shuffle_epi32(four, 0xEE));
        _mm_storeu_pd(x + i, _mm_mul_pd(_mm_sub_pd(low, means), _mm_loadu_pd(window + i)));
        _mm_storeu_pd(x + i + 2, _mm_mul_pd(_mm_sub_pd(high, means), _mm_loadu_pd(window + i + 2)));
    }
#else
    for (int i = 0; i < kOnsetFrameSize; ++i) x[i] = (frame[i] - mean) * window[i];
#endif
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
    : bands_(bands), groups_(static_cast<size_t>((bands + 3) / 4)) {
    SlidingDftFilter prototype;
    prototype.design(0.0, q, damping);
    ringSize_ = prototype.windowN() + 2;
    ring_.assign(static_cast<size_t>(ringSize_) * groups_, Lanes{});
    yr_.assign(5 * groups_, Lanes{});
    yi_.assign(5 * groups_, Lanes{});
    for (int k = 0; k < 5; ++k) {
        const SlidingDftFilter::Section s = prototype.section(k);
        pr_[k] = Lanes{s.pr, s.pr, s.pr, s.pr};
        pi_[k] = Lanes{s.pi, s.pi, s.pi, s.pi};
        cr_[k] = Lanes{s.cr, s.cr, s.cr, s.cr};
        ci_[k] = Lanes{s.ci, s.ci, s.ci, s.ci};
        dr_[k] = Lanes{s.dr, s.dr, s.dr, s.dr};
        di_[k] = Lanes{s.di, s.di, s.di, s.di};
    }
    // Sections -k and k mirror each other when their poles and comb coefficients are
    // complex conjugates and their input coefficients are equal and real.
    mirrored_ = true;
    for (int k = 0; k < 2; ++k) {
        const SlidingDftFilter::Section a = prototype.section(k), b = prototype.section(4 - k);
        mirrored_ = mirrored_ && a.pr == b.pr && a.pi == -b.pi && a.cr == b.cr && a.ci == 0.0f && b.ci == 0.0f &&
                    a.dr == b.dr && a.di == -b.di;
    }
}

void SmoothingRow::push(const float* in, float* out) {
    Lanes* entering = ring_.data() + static_cast<size_t>(pos_) * groups_;
    std::memcpy(static_cast<void*>(entering), in, groups_ * sizeof(Lanes));
    pos_ = pos_ + 1 == ringSize_ ? 0 : pos_ + 1;
    const Lanes* leaving = ring_.data() + static_cast<size_t>(pos_) * groups_;

    // The same operations, in the same order, as SlidingDftFilter::push for each band;
    // a group's five sections lie next to each other.
    Lanes* yr = yr_.data();
    Lanes* yi = yi_.data();
    if (mirrored_) {
        // At frequency 0 sections -k and k are mirror images: with real inputs their real
        // parts are the same numbers (only a zero may differ in sign, and the running sum,
        // which starts at +0, cannot tell), so sections 0..2 are computed and the sum
        // takes sections 2 and 1 again in the places of -2 and -1.
        for (size_t g = 0; g < groups_; ++g, yr += 5, yi += 5) {
            const Lanes x = entering[g];
            const Lanes old = leaving[g];
            Lanes r[5];
#pragma GCC unroll 3
            for (size_t k = 2; k < 5; ++k) {
                const Lanes nr = pr_[k] * yr[k] - pi_[k] * yi[k] + cr_[k] * x + dr_[k] * old;
                const Lanes ni = pr_[k] * yi[k] + pi_[k] * yr[k] + ci_[k] * x + di_[k] * old;
                yr[k] = nr;
                yi[k] = ni;
                r[k] = nr;
            }
            Lanes sum{};
            sum += r[4];
            sum += r[3];
            sum += r[2];
            sum += r[3];
            sum += r[4];
            std::memcpy(out + 4 * g, &sum, sizeof(Lanes));
        }
        return;
    }
    for (size_t g = 0; g < groups_; ++g, yr += 5, yi += 5) {
        const Lanes x = entering[g];
        const Lanes old = leaving[g];
        Lanes sum{};
#pragma GCC unroll 5
        for (size_t k = 0; k < 5; ++k) {
            const Lanes nr = pr_[k] * yr[k] - pi_[k] * yi[k] + cr_[k] * x + dr_[k] * old;
            const Lanes ni = pr_[k] * yi[k] + pi_[k] * yr[k] + ci_[k] * x + di_[k] * old;
            yr[k] = nr;
            yi[k] = ni;
            sum += nr;
        }
        std::memcpy(out + 4 * g, &sum, sizeof(Lanes));
    }
}

const std::array<double, 9> OnsetDetector::kDifferentiator = {
    0.02924650959416083,  -0.1952474466366462, 0.2559768214711681,  0.2219372803708812, 0.0,
    -0.2219372803708812, -0.2559768214711681, 0.1952474466366462, -0.02924650959416083};

OnsetDetector::OnsetDetector()
    : fft_(kOnsetFrameSize),
      window_(kOnsetFrameSize),
      bandSmoothers_(kBandSmootherQ, kSmoothingDamping, kOnsetBins),
      history_(kHistory * kPairs, Pair{}),
      binOfLane_(kPairs),
      laneCounts_(kPairs) {
    for (size_t p = 0; p < kPairs; ++p) {
        for (int lane = 0; lane < 2; ++lane) {
            const int bin = static_cast<int>(2 * p) + lane;
            laneCounts_[p][static_cast<size_t>(lane)] = bin >= 1 && bin < kOnsetBins;
            binOfLane_[p][lane] = bin >= 1 ? bin : 1;  // bin 0 never counts; 1 keeps its lane finite
        }
    }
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
    windowFrame(frame, mean, window_.data(), fft_.input());
    fft_.execute();
    bandMagnitudes(reinterpret_cast<const double*>(fft_.output()), magnitudes_.data());
    bandSmoothers_.push(magnitudes_.data(), smoothed_.data());

    newest_ = newest_ == 0 ? kHistory - 1 : newest_ - 1;
    Pair* newestRow = history_.data() + static_cast<size_t>(newest_) * kPairs;
    for (size_t p = 0; p < kPairs; ++p) newestRow[p] = Pair{smoothed_[2 * p], smoothed_[2 * p + 1]};
    const Pair* tap[kHistory];
    for (int j = 0; j < kHistory; ++j) tap[j] = history_.data() + static_cast<size_t>((newest_ + j) % kHistory) * kPairs;

    // 9-tap differentiator over the last 9 hops, taps summed newest first; only rising
    // bands count, each weighted by the reciprocal of its bin, added in bin order.
    // Adding 0 for a band that does not rise leaves the sum as it is: it starts at +0
    // and only grows.
    const Pair w[kHistory] = {
        Pair{kDifferentiator[0], kDifferentiator[0]}, Pair{kDifferentiator[1], kDifferentiator[1]},
        Pair{kDifferentiator[2], kDifferentiator[2]}, Pair{kDifferentiator[3], kDifferentiator[3]},
        Pair{kDifferentiator[4], kDifferentiator[4]}, Pair{kDifferentiator[5], kDifferentiator[5]},
        Pair{kDifferentiator[6], kDifferentiator[6]}, Pair{kDifferentiator[7], kDifferentiator[7]},
        Pair{kDifferentiator[8], kDifferentiator[8]}};
    double sum = 0.0;
    for (size_t p = 0; p < kPairs; ++p) {
        Pair rise{};
        rise += w[0] * tap[0][p];
        rise += w[1] * tap[1][p];
        rise += w[2] * tap[2][p];
        rise += w[3] * tap[3][p];
        rise += w[4] * tap[4][p];
        rise += w[5] * tap[5][p];
        rise += w[6] * tap[6][p];
        rise += w[7] * tap[7][p];
        rise += w[8] * tap[8][p];
        const Pair share = rise / binOfLane_[p];
        sum += rise[0] > 0.0 && laneCounts_[p][0] ? share[0] : 0.0;
        sum += rise[1] > 0.0 && laneCounts_[p][1] ? share[1] : 0.0;
    }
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
