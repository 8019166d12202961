// WaveSource: the file as mono 16-bit at the analysis rate, served through one
// sliding window that reuses its overlap in place when it moves.
#include "audio/WaveSource.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "audio/AudioErrors.h"
#include "audio/AudioFile.h"
#include "audio/OpenResult.h"

namespace kalderin {


namespace {
// Window samples to ints; the fixed-length inner loop vectorises.
void widenSamples(const int16_t* __restrict src, int32_t* __restrict dst, int32_t n) {
    // Copies in fixed blocks of 16, then the remainder: n = 35 copies two blocks and then 3 single
    // samples.
    int32_t i = 0;
    for (; i + 16 <= n; i += 16)
        for (int j = 0; j < 16; ++j) dst[i + j] = src[i + j];
    for (; i < n; ++i) dst[i] = src[i];
}
}  // namespace

// The AudioFile is created once and reused by every later open.
WaveSource::WaveSource(int32_t rate) : audio_(std::make_unique<AudioFile>()), rate_(rate == 0 ? 22050 : rate) {}

WaveSource::~WaveSource() = default;

void WaveSource::close() {
    audio_->close();
    // Swapping with an empty vector releases the capacity, which clear() would keep.
    std::vector<int16_t>().swap(window_);
    dropHeld();
    open_ = false;
    total_ = 0;
}

void WaveSource::dropHeld() {
    held_ = false;
    std::vector<int16_t>().swap(whole_);
    heldRates_.clear();
}

// Only a fully open file whose length was not clamped at INT32_MAX - 1 can be held. The rate list
// puts this source's rate first, then adds positive rates not already present. With own rate 22050
// and others {11025, 22050, 0, 11025}, the list is {22050, 11025}, so decoded[0] is always this
// source's rate.
bool WaveSource::holdWhole(const std::vector<int32_t>& otherRates, const std::function<void()>& afterBlock) {
    if (!open_ || audio_->length() != total_) return false;
    dropHeld();
    std::vector<uint32_t> rates{static_cast<uint32_t>(rate_)};
    for (int32_t r : otherRates)
        if (r > 0 && std::find(rates.begin(), rates.end(), static_cast<uint32_t>(r)) == rates.end())
            rates.push_back(static_cast<uint32_t>(r));
    std::vector<std::vector<int16_t>> decoded;
    if (!audio_->decodeWhole(rates, decoded, afterBlock)) return false;
    for (size_t i = 1; i < rates.size(); ++i) {
        // Each held stream is indexed by int32_t, so its length must stay below INT32_MAX.
        if (decoded[i].size() > static_cast<size_t>(INT32_MAX - 1)) return false;
        heldRates_.emplace_back(static_cast<int32_t>(rates[i]),
                                TPtr<SampleStream>(makeT<MemorySampleStream>(std::move(decoded[i]),
                                                                             static_cast<int32_t>(rates[i]))));
    }
    whole_ = std::move(decoded[0]);
    // Held reads come from whole_, so the window's memory is released.
    std::vector<int16_t>().swap(window_);
    windowStart_ = windowEnd_ = 0;
    held_ = true;
    return true;
}

TPtr<SampleStream> WaveSource::heldAt(int32_t rate) const {
    for (const auto& [r, stream] : heldRates_)
        if (r == rate) return stream;
    return TPtr<SampleStream>();
}

int WaveSource::open(const TPtr<FileRef>& file) {
    // A second open replaces the first; any held samples are dropped as well.
    if (open_) close();
    dropHeld();
    error_.clear();
    std::string path = file ? file->path() : std::string();
    if (rate_ <= 0 || !audio_->open(path, static_cast<uint32_t>(rate_), 1, 16)) {
        error_ = rate_ <= 0 ? audio_error::kInvalidRate : audio_->error_text();
        audio_->close();
        total_ = 0;
        return openResultForFailure(error_);
    }
    // Clamped so every index and the window's end offsets stay within int32_t.
    total_ = static_cast<int32_t>(std::min<int64_t>(audio_->length(), INT32_MAX - 1));
    file_ = file;
    std::vector<int16_t>().swap(window_);
    // For a long file at 22050 Hz: l = 220500, the half window is 110251 and the window is 220502
    // samples. For a 5-sample file: l = 5 is raised to 8, giving half 5 and a window of 10, which
    // is longer than the file.
    int64_t l = std::min<int64_t>(static_cast<int64_t>(rate_) * 10, total_);
    halfWindow_ = static_cast<int32_t>(std::max<int64_t>(l, 8) / 2 + 1);
    windowLength_ = 2 * halfWindow_;
    windowStart_ = windowEnd_ = 0;
    open_ = true;
    return 0;
}

void WaveSource::fill(int16_t* buffer, int32_t position, int32_t n) {
    if (n <= 0) return;
    if (hook_) hook_();
    int32_t got = 0;
    // A failed seek or a short or negative read leaves the rest of the buffer as zeros, so callers
    // always get n samples.
    if (audio_->seek(position)) got = std::max(audio_->read(buffer, n), 0);
    std::fill(buffer + got, buffer + n, int16_t{0});
}

void WaveSource::load(int32_t target) {
    const int64_t w = windowLength_;
    int64_t a = target;
    // The window is shifted back so it ends at total_ where possible, but never starts below 0.
    // With total 1000, w 200 and target 900, the window starts at 800. If the file is shorter than
    // the window, windowEnd_ passes total_ and the tail is zeros.
    if (a + w > total_) a = total_ - w;
    if (a < 0) a = 0;
    const int32_t start = static_cast<int32_t>(a);
    if (window_.empty()) {
        window_.resize(static_cast<size_t>(w));
        fill(window_.data(), start, windowLength_);
    } else if (start == windowStart_) {
        return;
    } else if (start < windowStart_ && a + w > windowStart_) {
        // Backwards with overlap: the kept head slides to the end, the gap is read in front.
        int32_t keep = static_cast<int32_t>(a + w - windowStart_);
        int32_t missing = windowStart_ - start;
        std::memmove(window_.data() + missing, window_.data(), static_cast<size_t>(keep) * sizeof(int16_t));
        fill(window_.data(), start, missing);
    } else if (start > windowStart_ && static_cast<int64_t>(windowEnd_) - a >= 1) {
        // Forwards with overlap: the kept tail slides to the front, the rest follows from the old end.
        int32_t keep = windowEnd_ - start;
        std::memmove(window_.data(), window_.data() + (start - windowStart_), static_cast<size_t>(keep) * sizeof(int16_t));
        fill(window_.data() + keep, windowEnd_, windowLength_ - keep);
    } else {
        // No overlap with the old window, so the whole window is read again.
        fill(window_.data(), start, windowLength_);
    }
    windowStart_ = start;
    windowEnd_ = static_cast<int32_t>(a + w);
}

int32_t WaveSource::sample_at(int32_t index) {
    if (!open_ || index < 0 || index >= total_) return 0;
    if (held_) return whole_[static_cast<size_t>(index)];
    if (window_.empty() || index < windowStart_ || index >= windowEnd_)
        load(static_cast<int32_t>(std::max<int64_t>(static_cast<int64_t>(index) - halfWindow_, INT32_MIN)));
    return window_[static_cast<size_t>(index - windowStart_)];
}

void WaveSource::read_range(int32_t* out, int32_t start, int32_t count) {
    if (count <= 0) return;
    int64_t end = static_cast<int64_t>(start) + count;
    if (!open_) {
        std::fill(out, out + count, 0);
        return;
    }
    if (start < 0) {
        if (end <= 0) {
            std::fill(out, out + count, 0);
            return;
        }
        // With start -3 and count 10, three zeros come first, then samples 0 through 6.
        int32_t lead = -start;
        std::fill(out, out + lead, 0);
        read_range(out + lead, 0, static_cast<int32_t>(end));
        return;
    }
    // With total 100, start 95 and count 10, five samples are copied and then five zeros.
    if (end > total_) {
        if (start < total_) {
            int32_t inside = total_ - start;
            read_range(out, start, inside);
            std::fill(out + inside, out + count, 0);
        } else {
            std::fill(out, out + count, 0);
        }
        return;
    }
    if (held_) {
        widenSamples(whole_.data() + start, out, count);
        return;
    }
    auto copyFromWindow = [&](int32_t from, int32_t n, int32_t* to) {
        widenSamples(window_.data() + (from - windowStart_), to, n);
    };
    const int32_t h = halfWindow_;
    // A range no longer than half a window is served from one window centred on the range's
    // middle. The window is reloaded only when the range is not already covered.
    if (count <= h) {
        if (window_.empty() || start < windowStart_ || end > windowEnd_) load(start + count / 2 - h);
        copyFromWindow(start, count, out);
        return;
    }
    // Long ranges stream through the window in half-window steps.
    int32_t pos = start;
    load(pos);
    copyFromWindow(pos, h, out);
    pos += h;
    for (int32_t i = 0; i < count / h - 1; ++i) {
        int32_t next = pos + h;
        load(next - windowLength_);
        copyFromWindow(pos, h, out + (pos - start));
        pos += h;
    }
    if (pos < end) {
        load(static_cast<int32_t>(end - windowLength_));
        copyFromWindow(pos, static_cast<int32_t>(end - pos), out + (pos - start));
    }
}

}  // namespace kalderin
