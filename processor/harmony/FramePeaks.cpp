#include "harmony/FramePeaks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "analysis/RealFft.h"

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
        uint64_t lowest = UINT64_MAX, highest = 0;
        for (double v : m_) {
            if (!(v > 0.0)) continue;
            const uint64_t bits = bitsOf(v);
            lowest = std::min(lowest, bits);
            highest = std::max(highest, bits);
        }
        int shift = kFirstShift;
        const uint64_t limit = std::max<uint64_t>(kBucketsPerBin * n, 1024);
        if (lowest <= highest)
            while (shift < 63 && (highest >> shift) - (lowest >> shift) + 2 > limit) ++shift;
        const uint64_t base = lowest <= highest ? lowest >> shift : 0;
        const size_t buckets = lowest <= highest ? static_cast<size_t>((highest >> shift) - base + 2) : 1;

        s_.bucket.resize(n);
        for (size_t b = 0; b < n; ++b) {
            const double v = m_[b];
            s_.bucket[b] = v > 0.0 ? static_cast<uint32_t>((bitsOf(v) >> shift) - base + 1) : 0u;
        }
        // A counting sort by bucket; within a bucket the bins stay in increasing order.
        s_.front.assign(buckets, 0);
        for (size_t b = 0; b < n; ++b) ++s_.front[s_.bucket[b]];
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
            if (k < pointer_) ++below_;
        }
        hi_ = std::max(hi_, hi);
        for (int64_t b = lo_; b < lo; ++b) {
            const uint32_t k = s_.bucket[static_cast<size_t>(b)];
            --s_.count[k];
            ++s_.front[k];
            if (k < pointer_) --below_;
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
    background.assign(bins, 0.0);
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
    peaks.clear();
    const int64_t half = static_cast<int64_t>(m.size());
    // The quarter-tone windows only move up, so their maxima come from one queue of
    // bins whose values fall from front to back: a bin leaves the back when a value
    // at least as large comes after it, and the front when the window passes it.
    std::vector<int32_t> queue(static_cast<size_t>(std::max<int64_t>(half, 0)));
    size_t head = 0, tail = 0;
    int64_t queued = -1;  // the last bin offered to the queue
    for (int64_t k = 2; k <= half - 2; ++k) {
        const double left = m[static_cast<size_t>(k - 1)];
        const double mid = m[static_cast<size_t>(k)];
        const double right = m[static_cast<size_t>(k + 1)];
        if (!((mid > left && mid >= right) || (mid >= left && mid > right))) continue;
        // Only the largest value within a quarter tone counts; bins past the top are 0.
        const auto lo = static_cast<int64_t>(std::floor(static_cast<double>(k) * kQuarterToneDown));
        const auto hi = std::min(static_cast<int64_t>(std::ceil(static_cast<double>(k) * kQuarterToneUp)), half - 1);
        for (int64_t b = queued + 1; b <= hi; ++b) {
            const double v = m[static_cast<size_t>(b)];
            while (tail > head && m[static_cast<size_t>(queue[tail - 1])] <= v) --tail;
            queue[tail++] = static_cast<int32_t>(b);
        }
        queued = std::max(queued, hi);
        while (queue[head] < lo) ++head;
        if (m[static_cast<size_t>(queue[head])] > mid) continue;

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

RealFft& FramePeakAnalyser::transformOfSize(int c) {
    // Frame lengths near a power of two switch between two sizes: a few kept sizes
    // spare planning again, and the transforms go with the analyser.
    constexpr size_t kKept = 3;
    auto it = std::find_if(transforms_.begin(), transforms_.end(), [c](const auto& t) { return t->size() == c; });
    if (it == transforms_.end()) {
        if (transforms_.size() == kKept) transforms_.pop_back();
        transforms_.insert(transforms_.begin(), std::make_unique<RealFft>(c));
    } else {
        std::rotate(transforms_.begin(), it, it + 1);
    }
    return *transforms_.front();
}

void FramePeakAnalyser::analyse(const int32_t* samples, int32_t length, bool gaussian, double rate,
                                std::vector<FramePeak>& peaks) {
    length = std::max(length, 0);
    const int c = fftSizeFor(length);
    fftSize_ = c;
    RealFft& fft = transformOfSize(c);
    double* in = fft.input();
    if (gaussian) {
        // Consecutive frames mostly share their length: the window is made once per length.
        if (windowLength_ != length) {
            window_.resize(static_cast<size_t>(length));
            for (int32_t k = 0; k < length; ++k) window_[static_cast<size_t>(k)] = gaussianWindow(k, length);
            windowLength_ = length;
        }
        for (int32_t k = 0; k < length; ++k) in[k] = static_cast<double>(samples[k]) * window_[static_cast<size_t>(k)];
    } else {
        for (int32_t k = 0; k < length; ++k) in[k] = static_cast<double>(samples[k]);
    }
    std::fill(in + length, in + c, 0.0);
    fft.execute();

    const int half = c / 2;
    const std::complex<double>* out = fft.output();
    magnitudes_.resize(static_cast<size_t>(half));
    magnitudes_[0] = 0.0;
    for (int k = 1; k < half; ++k) {
        const double re = out[k].real();
        const double im = out[k].imag();
        magnitudes_[static_cast<size_t>(k)] = std::sqrt(re * re + im * im) / c;
    }

    medianBackground(magnitudes_, background_, medianScratch_);
    for (int k = 0; k < half; ++k) {
        auto i = static_cast<size_t>(k);
        magnitudes_[i] = std::max(0.0, magnitudes_[i] - 2.5 * background_[i]);
    }

    if (rate > 0.0)
        pickFramePeaks(magnitudes_, c, rate, peaks);
    else
        peaks.clear();
}

}  // namespace kalderin
