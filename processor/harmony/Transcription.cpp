/*
 * Turns a stretch of audio into a note spectrum on a grid. collectGridPeaks cuts [start, end) into
 * grid frames, analyses each frame's samples and records every peak over its frame. notesOfPeaks
 * turns the peaks into notes, shifting pitches by the tuning estimate. transcribeToSpectrum passes
 * those notes through walkSegments onto a NoteSpectrumCanvas and finishes it. On request it also
 * draws a second canvas without neighbour subtraction. addPeaksAsCurves builds the curve set whose
 * conversion notesOfPeaks computes directly.
 */
#include "harmony/Transcription.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/CurveNotes.h"
#include "analysis/CurveTuning.h"
#include "analysis/NoteTrack.h"
#include "api/StageProgress.h"
#include "audio/SampleStream.h"
#include "harmony/FramePeaks.h"
#include "harmony/NoteSpectrum.h"
#include "harmony/NoteSpectrumCanvas.h"
#include "maths/Rounding.h"

namespace kalderin {

namespace {

// Peaks enter the curve-to-note conversion with a fixed level.
constexpr uint8_t kPeakLevel = 100;

// The tuning estimate over one-point curves.
double tuningOfPeaks(const std::vector<GridPeak>& peaks) {
    // tuningOf receives a visitor function, and each peak is handed to it once as a pitch and
    // weight pair.
    return tuningOf([&](auto visit) {
        for (const GridPeak& peak : peaks) visit(peak.pitch, peak.weight);
    });
}

}  // namespace

int64_t transcriptionFrameCount(const NoteTrack& grid, bool perTick, int64_t totalLength) {
    // Negative lengths count as 0, and a position below 0 still yields one frame. Example:
    // position 3.2 rounds up to 4, giving 5 frames.
    const auto sample = static_cast<double>(std::max<int64_t>(totalLength, 0));
    const double position = perTick ? grid.sampleToTick(sample) : grid.sampleToEntry(sample);
    const double last = std::ceil(position);
    return last < 0.0 ? 1 : static_cast<int64_t>(last) + 1;
}

GridFrame transcriptionFrame(const NoteTrack& grid, bool perTick, int64_t frame, int64_t totalLength) {
    int64_t start;
    int64_t length;
    if (perTick) {
        start = grid.frameToSample(static_cast<double>(frame));
        // Per tick the tick's sample count is rounded up; per entry the beat-map entry's stored
        // length is used.
        length = static_cast<int64_t>(std::ceil(grid.samplesPerTick(static_cast<int32_t>(frame))));
    } else {
        start = static_cast<int64_t>(grid.entryToSample(static_cast<double>(frame)));
        length = grid.beatMap()[static_cast<size_t>(grid.entryIndex(static_cast<int32_t>(frame)))].length;
    }
    GridFrame result;
    result.start = start;
    // Example: a frame at 900 of length 200 in 1000 samples keeps 100 samples, and a frame
    // starting past the end keeps 0.
    result.length = static_cast<int32_t>(std::max<int64_t>(std::min(start + length, totalLength) - start, 0));
    return result;
}

void collectGridPeaks(const NoteTrack& grid, bool perTick, bool gaussian, SampleStream& source, int32_t start,
                      int32_t end, std::vector<GridPeak>& peaks) {
    const int64_t total = std::max<int64_t>(static_cast<int64_t>(end) - start, 0);
    const int64_t frameCount = transcriptionFrameCount(grid, perTick, total);
    const auto rate = static_cast<double>(source.rate());

    peaks.clear();
    FramePeakAnalyser analyser;
    std::vector<int32_t> samples;
    std::vector<FramePeak> framePeaks;
    StageProgress progress(frameCount);
    for (int64_t i = 0; i < frameCount; ++i) {
        const GridFrame frame = transcriptionFrame(grid, perTick, i, total);
        // Frame positions are relative to start, so the read begins at start + frame.start.
        source.read_range_into(samples, static_cast<int32_t>(start + frame.start), frame.length);
        analyser.analyse(samples.data(), frame.length, gaussian, rate, framePeaks);
        const auto from = static_cast<int32_t>(frame.start);
        for (const FramePeak& fp : framePeaks) peaks.push_back({from, from + frame.length, fp.pitch, fp.weight});
        progress.step(i + 1);
    }
}

void addPeaksAsCurves(const std::vector<GridPeak>& peaks, PitchCurveSet& curves) {
    curves.step = 1.0;
    for (const GridPeak& peak : peaks) {
        PitchCurve* curve = curves.addCurve(peak.start, peak.end);
        auto point = std::make_unique<CurvePoint>();
        point->frame = peak.start;
        point->curve = curve;
        point->pitch = peak.pitch;
        point->weight = peak.weight;
        point->level = kPeakLevel;
        curve->points.push_back(std::move(point));
    }
}

// Each one-point curve becomes at most one note: the loudest weight sets level
// 0, the pitch is the point's (after its weight-averaging, kept for identical
// rounding) less the tuning, and notes too quiet for a velocity are dropped.
std::vector<ModelNote> notesOfPeaks(const std::vector<GridPeak>& peaks) {
    std::vector<ModelNote> notes;
    const double tuning = tuningOfPeaks(peaks);
    float loudest = 0.0f;
    for (const GridPeak& peak : peaks) loudest = std::max(loudest, peak.weight);
    // Without any positive weight there are no notes, and this also keeps loudest nonzero for the
    // division below.
    if (!(loudest > 0.0f)) return notes;

    for (const GridPeak& peak : peaks) {
        const float strongest = std::max(0.0f, peak.weight);
        if (!(strongest > 0.0f)) continue;
        const double w = peak.weight + 1e-100;
        const double weighted = 0.0 + w * peak.pitch;
        const double total = 0.0 + w;
        // Example: pitch 45.7 with tuning 0.2 gives 45.5, which nearest rounds up to 46.
        const double note = nearest(weighted / total - tuning);
        if (!(note >= 0 && note <= NoteSpectrum::kBins - 1)) continue;

        const std::optional<int32_t> level = noteLevel(static_cast<double>(strongest) / loudest, 0);
        if (!level) continue;
        // A span of zero or negative length still gets one sample.
        const int32_t end = peak.end <= peak.start ? peak.start + 1 : peak.end;
        notes.push_back({peak.start, end, static_cast<int32_t>(note), *level});
    }
    return notes;
}

TPtr<NoteSpectrum> transcribeToSpectrum(const NoteTrack& grid, unsigned options, SampleStream& source, int32_t start,
                                        int32_t end, TPtr<NoteSpectrum>* withoutSubtraction) {
    const bool perTick = (options & kPerTick) != 0;
    std::vector<ModelNote> notes;
    {
        std::vector<GridPeak> peaks;
        collectGridPeaks(grid, perTick, (options & kGaussianWindow) != 0, source, start, end, peaks);
        notes = notesOfPeaks(peaks);
    }
    // The model's notes are drawn as they come, on the grid's own beat map; the
    // last of them ends at the latest boundary of the peak notes.
    int32_t latest = 0;
    // The largest note end, or 0 when there are no notes, bounds the canvas frames.
    for (const ModelNote& n : notes) latest = std::max(latest, n.end);
    NoteSpectrumCanvas canvas(grid, perTick ? kPerTick : 0u, latest);
    walkSegments(notes, (options & kNeighbourSubtraction) != 0,
                 [&](const ModelNote& n) { canvas.addNote(n.start, n.end, n.pitch, n.level); });
    // Built only when asked for, from the same notes on the same grid and frame range, with
    // walkSegments told not to subtract.
    if (withoutSubtraction) {
        NoteSpectrumCanvas plain(grid, perTick ? kPerTick : 0u, latest);
        walkSegments(notes, false, [&](const ModelNote& n) { plain.addNote(n.start, n.end, n.pitch, n.level); });
        *withoutSubtraction = plain.finish();
    }
    // finish scales to a largest value of 1 and trims trailing silent frames.
    return canvas.finish();
}

}  // namespace kalderin
