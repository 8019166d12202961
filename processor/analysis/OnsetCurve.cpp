#include "analysis/OnsetCurve.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
}

void SmoothingRow::push(const float* in, float* out) {
    Lanes* entering = ring_.data() + static_cast<size_t>(pos_) * groups_;
    std::memcpy(static_cast<void*>(entering), in, groups_ * sizeof(Lanes));
    pos_ = pos_ + 1 == ringSize_ ? 0 : pos_ + 1;
    const Lanes* leaving = ring_.data() + static_cast<size_t>(pos_) * groups_;

    // The same operations, in the same order, as SlidingDftFilter::push for each band.
    for (size_t g = 0; g < groups_; ++g) {
        const Lanes x = entering[g];
        const Lanes old = leaving[g];
        Lanes sum{};
        for (size_t k = 0; k < 5; ++k) {
            Lanes& yr = yr_[k * groups_ + g];
            Lanes& yi = yi_[k * groups_ + g];
            const Lanes nr = pr_[k] * yr - pi_[k] * yi + cr_[k] * x + dr_[k] * old;
            const Lanes ni = pr_[k] * yi + pi_[k] * yr + ci_[k] * x + di_[k] * old;
            yr = nr;
            yi = ni;
            sum += nr;
        }
        std::memcpy(out + 4 * g, &sum, sizeof(Lanes));
    }
}

const std::array<double, 9> OnsetDetector::kDifferentiator = {
    0.02924650959416083,  -0.1952474466366462, 0.2559768214711681,  0.2219372803708812, 0.0,
    -0.2219372803708812, -0.2559768214711681, 0.1952474466366462, -0.02924650959416083};

OnsetDetector::OnsetDetector()
    : fft_(RealFft::forSize(kOnsetFrameSize)),
      window_(kOnsetFrameSize),
      bandSmoothers_(kBandSmootherQ, kSmoothingDamping, kOnsetBins),
      history_(kHistory * kPairs, Pair{}) {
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
    const double mean = static_cast<double>(total) / kOnsetFrameSize;
    double* in = fft_.input();
    for (int i = 0; i < kOnsetFrameSize; ++i) in[i] = (frame[i] - mean) * window_[static_cast<size_t>(i)];
    fft_.execute();
    const std::complex<double>* bins = fft_.output();

    for (int i = 1; i < kOnsetBins; ++i) {
        double re = bins[i].real(), im = bins[i].imag();
        magnitudes_[static_cast<size_t>(i)] = static_cast<float>(std::sqrt(re * re + im * im));
    }
    bandSmoothers_.push(magnitudes_.data(), smoothed_.data());

    newest_ = newest_ == 0 ? kHistory - 1 : newest_ - 1;
    Pair* newestRow = history_.data() + static_cast<size_t>(newest_) * kPairs;
    for (size_t p = 0; p < kPairs; ++p) newestRow[p] = Pair{smoothed_[2 * p], smoothed_[2 * p + 1]};
    const Pair* tap[kHistory];
    for (int j = 0; j < kHistory; ++j) tap[j] = history_.data() + static_cast<size_t>((newest_ + j) % kHistory) * kPairs;

    // 9-tap differentiator over the last 9 hops, taps summed newest first; only rising
    // bands count, each weighted by the reciprocal of its bin.
    double sum = 0.0;
    for (size_t p = 0; p < kPairs; ++p) {
        Pair rise{};
        for (int j = 0; j < kHistory; ++j) {
            const double w = kDifferentiator[static_cast<size_t>(j)];
            rise += Pair{w, w} * tap[j][p];
        }
        for (int lane = 0; lane < 2; ++lane) {
            const int bin = static_cast<int>(2 * p) + lane;
            if (bin >= 1 && bin < kOnsetBins && rise[lane] > 0.0) sum += rise[lane] / bin;
        }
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
    for (int64_t k = 0; k < hops; ++k) {
        float value = detector.push(reader.frame(k));
        if (k >= kOnsetWarmUpHops) onset.push_back(value);
        progress.step(k * kOnsetHop + 1);
    }
    return onset;
}

}  // namespace kalderin
