#include "harmony/FramePeaks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "analysis/RealFft.h"
#include "harmony/SpectrumLoops.h"

namespace kalderin {

namespace {

const double kSixthOctaveDown = std::pow(2.0, -1.0 / 6.0);
const double kSixthOctaveUp = std::pow(2.0, 1.0 / 6.0);
const double kQuarterToneDown = std::pow(2.0, -1.0 / 24.0);
const double kQuarterToneUp = std::pow(2.0, 1.0 / 24.0);
const double kAnchorStep = std::pow(2.0, 1.0 / 48.0);

// Bins of the median window around `anchor`: a sixth of an octave either side.
int64_t windowLow(int64_t anchor) {
    return static_cast<int64_t>(std::floor(static_cast<double>(anchor) * kSixthOctaveDown));
}
int64_t windowHigh(int64_t anchor) {
    return static_cast<int64_t>(std::ceil(static_cast<double>(anchor) * kSixthOctaveUp));
}

// The windows of the anchors, over spectra whose values are grouped into buckets
// that keep their order: every value of a bucket is below every value of the next.
// Bucket 0 holds the zeros; a positive value's bucket comes from the leading bits
// of its representation, which for non-negative doubles order like the values.
// The windows only move up, so a bin enters and leaves once, each time by changing
// one count; the middle element is then found by walking a bucket pointer (the
// median moves little from one anchor to the next) and selecting among the values
// of a single bucket.
class BucketedWindow {
public:
    BucketedWindow(const std::vector<double>& m, MedianScratch& scratch) : m_(m), s_(scratch) { sortIntoBuckets(); }

    // The middle element of the window lo..hi (hi may pass the top, where bins
    // count as 0); both bounds never decrease from one call to the next.
    double median(int64_t lo, int64_t hi) {
        const auto top = static_cast<int64_t>(m_.size()) - 1;
        moveTo(lo, std::min(hi, top));
        const int64_t n = hi - lo + 1;
        const int64_t padding = std::max<int64_t>(hi - top, 0);
        const int64_t k = n / 2;
        // Magnitudes are never negative, so the padding zeros sort first.
        return k < padding ? 0.0 : select(k - padding);
    }

private:
    // Most buckets per spectrum bin: a coarser grouping keeps the per-spectrum work
    // in proportion to the spectrum when its values span a huge range.
    static constexpr uint64_t kBucketsPerBin = 4;
    // Leading bits kept at first: sign, exponent and 7 bits of the fraction.
    static constexpr int kFirstShift = 45;

    static uint64_t bitsOf(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return bits;
    }

    void sortIntoBuckets() {
        const size_t n = m_.size();
        double lowestValue = 0.0, highestValue = 0.0;
        spectrumloops::positiveRange(m_.data(), n, lowestValue, highestValue);
        const bool anyPositive = highestValue > 0.0;
        const uint64_t lowest = anyPositive ? bitsOf(lowestValue) : 0, highest = anyPositive ? bitsOf(highestValue) : 0;
        int shift = kFirstShift;
        const uint64_t limit = std::max<uint64_t>(kBucketsPerBin * n, 1024);
        if (anyPositive)
            while (shift < 63 && (highest >> shift) - (lowest >> shift) + 2 > limit) ++shift;
        const uint64_t base = lowest >> shift;
        const size_t buckets = anyPositive ? static_cast<size_t>((highest >> shift) - base + 2) : 1;

        // A counting sort by bucket; within a bucket the bins stay in increasing order.
        s_.bucket.resize(n);
        s_.front.assign(buckets, 0);
        for (size_t b = 0; b < n; ++b) {
            const double v = m_[b];
            const uint32_t k = v > 0.0 ? static_cast<uint32_t>((bitsOf(v) >> shift) - base + 1) : 0u;
            s_.bucket[b] = k;
            ++s_.front[k];
        }
        int32_t placed = 0;
        for (int32_t& f : s_.front) {
            const int32_t size = f;
            f = placed;
            placed += size;
        }
        s_.count.assign(buckets, 0);
        s_.order.resize(n);
        for (size_t b = 0; b < n; ++b) {
            const uint32_t k = s_.bucket[b];
            s_.order[static_cast<size_t>(s_.front[k] + s_.count[k]++)] = static_cast<int32_t>(b);
        }
        std::fill(s_.count.begin(), s_.count.end(), 0);
    }

    // Bins enter and leave in increasing order, so the bins of a bucket inside the
    // window are always the `count` entries of `order` from its `front` on.
    void moveTo(int64_t lo, int64_t hi) {
        for (int64_t b = hi_ + 1; b <= hi; ++b) {
            const uint32_t k = s_.bucket[static_cast<size_t>(b)];
            ++s_.count[k];
            below_ += k < pointer_;
        }
        hi_ = std::max(hi_, hi);
        for (int64_t b = lo_; b < lo; ++b) {
            const uint32_t k = s_.bucket[static_cast<size_t>(b)];
            --s_.count[k];
            ++s_.front[k];
            below_ -= k < pointer_;
        }
        lo_ = std::max(lo_, lo);
    }

    // The value of rank t (from 0) among the window's bins.
    double select(int64_t t) {
        while (below_ > t) {
            --pointer_;
            below_ -= s_.count[pointer_];
        }
        while (below_ + s_.count[pointer_] <= t) {
            below_ += s_.count[pointer_];
            ++pointer_;
        }
        if (pointer_ == 0) return 0.0;
        const int32_t size = s_.count[pointer_];
        const int32_t* bins = s_.order.data() + s_.front[pointer_];
        if (size == 1) return m_[static_cast<size_t>(bins[0])];
        s_.members.resize(static_cast<size_t>(size));
        for (int32_t i = 0; i < size; ++i) s_.members[static_cast<size_t>(i)] = m_[static_cast<size_t>(bins[i])];
        auto middle = s_.members.begin() + static_cast<std::ptrdiff_t>(t - below_);
        std::nth_element(s_.members.begin(), middle, s_.members.end());
        return *middle;
    }

    const std::vector<double>& m_;
    MedianScratch& s_;
    int64_t lo_ = 0, hi_ = -1;
    uint32_t pointer_ = 0;  // the bucket the last selection ended in
    int64_t below_ = 0;     // bins of the window in buckets below the pointer
};

// Walks the anchors from bin 0 to the top bin, a quarter of a semitone apart
// (every bin at the low end), and fills the background linearly between them.
template <class MedianAt>
void backgroundFromAnchors(size_t bins, std::vector<double>& background, MedianAt medianAt) {
    const auto half = static_cast<int64_t>(bins);
    background.resize(bins);  // every bin is written below
    if (half == 0) return;
    int64_t anchor = 0;
    double value = medianAt(anchor);
    background[0] = value;
    for (;;) {
        int64_t next = static_cast<int64_t>(std::floor(static_cast<double>(anchor) * kAnchorStep + 0.5));
        next = std::min(std::max(next, anchor + 1), half - 1);
        if (next <= anchor) break;
        const double nextValue = medianAt(next);
        const double span = static_cast<double>(next - anchor);
        for (int64_t k = anchor + 1; k < next; ++k)
            background[static_cast<size_t>(k)] = value + (nextValue - value) * static_cast<double>(k - anchor) / span;
        background[static_cast<size_t>(next)] = nextValue;
        anchor = next;
        value = nextValue;
    }
}

}  // namespace

int fftSizeFor(int64_t length) {
    int64_t c = 4;
    while (c < length) c *= 2;
    return static_cast<int>(c);
}

double gaussianWindow(int64_t k, int64_t length) {
    double x = static_cast<double>(k) / static_cast<double>(length);
    return std::exp(-2.0 * x * x);
}

void medianBackground(const std::vector<double>& m, std::vector<double>& background, MedianScratch& scratch) {
    BucketedWindow window(m, scratch);
    backgroundFromAnchors(m.size(), background,
                          [&](int64_t anchor) { return window.median(windowLow(anchor), windowHigh(anchor)); });
}

void pickFramePeaks(const std::vector<double>& m, int fftSize, double rate, std::vector<FramePeak>& peaks) {
    std::vector<double> blockMaxima;
    pickFramePeaks(m, fftSize, rate, peaks, blockMaxima);
}

void pickFramePeaks(const std::vector<double>& m, int fftSize, double rate, std::vector<FramePeak>& peaks,
                    std::vector<double>& blockMaxima) {
    peaks.clear();
    const int64_t half = static_cast<int64_t>(m.size());
    // Whether any bin of lo..hi holds more than `v` is answered from the largest value of
    // each block of 16 bins, looking at single bins only at the ends of the range.
    constexpr int64_t kBlock = 16;
    blockMaxima.resize(static_cast<size_t>((half + kBlock - 1) / kBlock));
    for (size_t j = 0; j < blockMaxima.size(); ++j) {
        const int64_t from = static_cast<int64_t>(j) * kBlock, to = std::min(from + kBlock, half);
        double top = m[static_cast<size_t>(from)];
        for (int64_t b = from + 1; b < to; ++b) top = std::max(top, m[static_cast<size_t>(b)]);
        blockMaxima[j] = top;
    }
    auto anyAbove = [&](int64_t lo, int64_t hi, double v) {
        int64_t b = lo;
        for (; b <= hi && b % kBlock != 0; ++b)
            if (m[static_cast<size_t>(b)] > v) return true;
        for (; b + kBlock - 1 <= hi; b += kBlock)
            if (blockMaxima[static_cast<size_t>(b / kBlock)] > v) return true;
        for (; b <= hi; ++b)
            if (m[static_cast<size_t>(b)] > v) return true;
        return false;
    };
    for (int64_t k = 2; k <= half - 2; ++k) {
        const double left = m[static_cast<size_t>(k - 1)];
        const double mid = m[static_cast<size_t>(k)];
        const double right = m[static_cast<size_t>(k + 1)];
        if (!((mid > left && mid >= right) || (mid >= left && mid > right))) continue;
        // Only the largest value within a quarter tone counts; bins past the top are 0.
        const auto lo = static_cast<int64_t>(std::floor(static_cast<double>(k) * kQuarterToneDown));
        const auto hi = std::min(static_cast<int64_t>(std::ceil(static_cast<double>(k) * kQuarterToneUp)), half - 1);
        if (anyAbove(std::max<int64_t>(lo, 0), hi, mid)) continue;

        const double delta = (left - right) / (2.0 * (left - 2.0 * mid + right));
        const double value =
            delta * (delta - 1.0) / 2.0 * left - (delta * delta - 1.0) * mid + delta * (delta + 1.0) / 2.0 * right;
        FramePeak peak;
        peak.pitch = static_cast<float>(
            12.0 * std::log2((static_cast<double>(k) + delta) * rate / (static_cast<double>(fftSize) * 440.0)) + 47.0);
        peak.weight = static_cast<float>(value * value);
        peaks.push_back(peak);
    }
}

FramePeakAnalyser::Transform& FramePeakAnalyser::transformOfSize(int c) {
    // Frame lengths near a power of two switch between two sizes: a few kept sizes
    // spare planning again, and the transforms go with the analyser.
    constexpr size_t kKept = 3;
    auto it = std::find_if(transforms_.begin(), transforms_.end(), [c](const Transform& t) { return t.fft->size() == c; });
    if (it == transforms_.end()) {
        if (transforms_.size() == kKept) transforms_.pop_back();
        transforms_.insert(transforms_.begin(), Transform{std::make_unique<RealFft>(c), 0});  // input all zero
    } else {
        std::rotate(transforms_.begin(), it, it + 1);
    }
    return transforms_.front();
}

const std::vector<double>& FramePeakAnalyser::gaussianOfLength(int32_t length) {
    // Bar lengths come back (a bar of four beats, of three, of four again): a few
    // windows are kept, each made once.
    constexpr size_t kKept = 4;
    auto it = std::find_if(windows_.begin(), windows_.end(), [length](const auto& w) { return w.first == length; });
    if (it == windows_.end()) {
        if (windows_.size() == kKept) windows_.pop_back();
        std::vector<double> w(static_cast<size_t>(length));
        for (int32_t k = 0; k < length; ++k) w[static_cast<size_t>(k)] = gaussianWindow(k, length);
        windows_.insert(windows_.begin(), {length, std::move(w)});
    } else {
        std::rotate(windows_.begin(), it, it + 1);
    }
    return windows_.front().second;
}

void FramePeakAnalyser::analyse(const int32_t* samples, int32_t length, bool gaussian, double rate,
                                std::vector<FramePeak>& peaks) {
    length = std::max(length, 0);
    const int c = fftSizeFor(length);
    fftSize_ = c;
    Transform& transform = transformOfSize(c);
    RealFft& fft = *transform.fft;
    double* in = fft.input();
    spectrumloops::samplesTimesWindow(samples, gaussian ? gaussianOfLength(length).data() : nullptr, length, in);
    // The rest of the input is zero; it still is where an earlier, shorter frame left it.
    if (transform.written > length) std::fill(in + length, in + transform.written, 0.0);
    transform.written = length;
    fft.execute();

    const int half = c / 2;
    magnitudes_.resize(static_cast<size_t>(half));
    magnitudes_[0] = 0.0;
    spectrumloops::magnitudesOver(fft.output(), 1, half, static_cast<double>(c), magnitudes_.data());

    medianBackground(magnitudes_, background_, medianScratch_);
    spectrumloops::subtractBackground(magnitudes_.data(), background_.data(), static_cast<size_t>(half));

    if (rate > 0.0)
        pickFramePeaks(magnitudes_, c, rate, peaks, blockMaxima_);
    else
        peaks.clear();
}

}  // namespace kalderin
