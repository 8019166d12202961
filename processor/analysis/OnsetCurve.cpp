#include "analysis/OnsetCurve.h"

#include <algorithm>
#include <cmath>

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

const std::array<double, 9> OnsetDetector::kDifferentiator = {
    0.02924650959416083,  -0.1952474466366462, 0.2559768214711681,  0.2219372803708812, 0.0,
    -0.2219372803708812, -0.2559768214711681, 0.1952474466366462, -0.02924650959416083};

OnsetDetector::OnsetDetector()
    : fft_(RealFft::forSize(kOnsetFrameSize)),
      window_(kOnsetFrameSize),
      bandSmoothers_(kOnsetBins),
      history_(static_cast<size_t>(kHistory * kOnsetBins), 0.0f) {
    // Blackman window divided by its mean weight 0.42.
    for (int i = 0; i < kOnsetFrameSize; ++i) {
        double t = static_cast<double>(i) / (kOnsetFrameSize - 1);
        window_[static_cast<size_t>(i)] =
            (0.84 - std::cos(2.0 * kPi * t) + 0.16 * std::cos(4.0 * kPi * t)) * 1.1904761904761905;
    }
    for (auto& f : bandSmoothers_) f.design(0.0, kBandSmootherQ, kSmoothingDamping);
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

    newest_ = newest_ == 0 ? kHistory - 1 : newest_ - 1;
    // Rings of the differentiator taps, newest first.
    const float* tap[kHistory];
    for (int j = 0; j < kHistory; ++j)
        tap[j] = history_.data() + static_cast<size_t>((newest_ + j) % kHistory) * kOnsetBins;
    float* newestRow = history_.data() + static_cast<size_t>(newest_) * kOnsetBins;

    double sum = 0.0;
    for (int i = 1; i < kOnsetBins; ++i) {
        double re = bins[i].real(), im = bins[i].imag();
        float magnitude = static_cast<float>(std::sqrt(re * re + im * im));
        SlidingDftFilter& smoother = bandSmoothers_[static_cast<size_t>(i)];
        smoother.push(magnitude);
        newestRow[i] = smoother.re();
        double rise = 0.0;
        for (int j = 0; j < kHistory; ++j) rise += kDifferentiator[static_cast<size_t>(j)] * tap[j][i];
        if (rise > 0.0) sum += rise / i;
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
