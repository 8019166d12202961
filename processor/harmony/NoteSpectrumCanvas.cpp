/*
 * Accumulates note energy onto a grid of frames, each holding 100 pitch bins. The constructor
 * builds a coverage table and sizes the frames from the latest boundary. addNote spreads one note
 * over the frames it touches, weighted by how much of each frame it covers and by the frame's
 * length. finish scales everything to a peak of 1, drops silent trailing frames and hands the
 * spectrum over, leaving an empty one for the next use.
 */
#include "harmony/NoteSpectrumCanvas.h"

#include <algorithm>
#include <cmath>

#include "analysis/NoteTrack.h"

namespace kalderin {

NoteSpectrumCanvas::NoteSpectrumCanvas(const NoteTrack& grid, unsigned options, int32_t latestBoundary)
    : grid_(grid), perTick_((options & kPerTick) != 0), spectrum_(makeT<NoteSpectrum>()) {
    // Coverage of the first i+1 thousandths of a frame: a running sum of weights.
    const bool decay = (options & kDecayWeighting) != 0;
    double sum = 0.0;
    for (int m = 0; m < 1000; ++m) {
        const double x = m / 1000.0;
        sum += decay ? std::exp(-4.0 * x * x) : 1.0;
        // Without decay, coverage_[m] is (m + 1) / 1000, so a whole frame counts 1; with decay, a
        // whole frame counts about 0.44.
        coverage_[static_cast<size_t>(m)] = 0.001 * sum;
    }
    const double lastFrame = std::ceil(position(latestBoundary));
    // A latest boundary at position 7.3 gives a ceiling of 8 and so 9 frames.
    const int64_t frames = lastFrame < 0.0 ? 0 : static_cast<int64_t>(lastFrame) + 1;
    spectrum_->frames.assign(static_cast<size_t>(frames), {});
}

double NoteSpectrumCanvas::position(double sample) const {
    return perTick_ ? grid_.sampleToTick(sample) : grid_.sampleToEntry(sample);
}

double NoteSpectrumCanvas::frameLength(int64_t frame) const {
    if (perTick_) return grid_.samplesPerTick(static_cast<int32_t>(frame));
    return grid_.beatMap()[static_cast<size_t>(grid_.entryIndex(static_cast<int32_t>(frame)))].length;
}

double NoteSpectrumCanvas::coverageAt(double x) const {
    const double j = std::floor(1000.0 * x + 0.5);
    // x = 0.25 reads coverage_[250]; x below about 0.0005 gives 0, and x from about 0.9985 up
    // reads the last entry.
    if (!(j > 0.0)) return 0.0;
    return coverage_[static_cast<size_t>(std::min(j, 999.0))];
}

void NoteSpectrumCanvas::addNote(int32_t start, int32_t end, int32_t pitch, int32_t level,
                                 const std::function<bool(int64_t)>* squareCoverage) {
    if (pitch < 0 || pitch >= NoteSpectrum::kBins) return;
    auto& frames = spectrum_->frames;
    const auto frameCount = static_cast<double>(frames.size());
    // Levels are 1000 ln(amplitude), so this is the squared amplitude.
    const double energy = std::exp(0.002 * static_cast<int16_t>(level));
    const double g = position(start);
    const double l = position(end);
    const double u = std::floor(g);
    const double v = std::floor(l);

    auto add = [&](double frame, double coverage) {
        // Notes reaching outside the frames that exist are clipped to them.
        if (frame < 0.0 || frame >= frameCount) return;
        const auto j = static_cast<int64_t>(frame);
        if (squareCoverage && (*squareCoverage)(j)) coverage = coverage * coverage;
        frames[static_cast<size_t>(j)][static_cast<size_t>(pitch)] += frameLength(j) * coverage * energy;
    };

    if (u == v) {
        add(u, cover(g - u, l - u));
    } else {
        add(u, cover(g - u, 1.0));
        const double first = std::max(u + 1.0, 0.0);
        // The middle frames are clamped to those that exist, so a note reaching far outside the
        // grid does not loop over missing frames.
        const double last = std::min(v - 1.0, frameCount - 1.0);
        for (double j = first; j <= last; j += 1.0) add(j, cover(0.0, 1.0));
        add(v, cover(0.0, l - v));
    }
}

TPtr<NoteSpectrum> NoteSpectrumCanvas::finish() {
    auto& frames = spectrum_->frames;
    double peak = 0.0;
    for (const auto& frame : frames)
        for (double value : frame) peak = std::max(peak, value);
    if (peak > 0.0)
        for (auto& frame : frames)
            for (double& value : frame) value /= peak;
    while (!frames.empty() && !(*std::max_element(frames.back().begin(), frames.back().end()) > 0.0)) frames.pop_back();
    TPtr<NoteSpectrum> result = std::move(spectrum_);
    spectrum_ = makeT<NoteSpectrum>();
    return result;
}

}  // namespace kalderin
