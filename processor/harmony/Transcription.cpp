#include "harmony/Transcription.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/NoteTrack.h"
#include "analysis/PitchCurves.h"
#include "api/StageProgress.h"
#include "audio/SampleStream.h"
#include "harmony/FramePeaks.h"
#include "harmony/NoteModel.h"
#include "harmony/NoteSpectrum.h"

namespace kalderin {

namespace {

// Peaks enter the curve-to-note conversion with a fixed level.
constexpr uint8_t kPeakLevel = 100;

}  // namespace

int64_t transcriptionFrameCount(const NoteTrack& grid, bool perTick, int64_t totalLength) {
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
        length = static_cast<int64_t>(std::ceil(grid.samplesPerTick(static_cast<int32_t>(frame))));
    } else {
        start = static_cast<int64_t>(grid.entryToSample(static_cast<double>(frame)));
        length = grid.beatMap()[static_cast<size_t>(grid.entryIndex(static_cast<int32_t>(frame)))].length;
    }
    GridFrame result;
    result.start = start;
    result.length = static_cast<int32_t>(std::max<int64_t>(std::min(start + length, totalLength) - start, 0));
    return result;
}

void collectGridPeaks(const NoteTrack& grid, bool perTick, bool gaussian, SampleStream& source, int32_t start,
                      int32_t end, PitchCurveSet& peaks) {
    const int64_t total = std::max<int64_t>(static_cast<int64_t>(end) - start, 0);
    const int64_t frameCount = transcriptionFrameCount(grid, perTick, total);
    const auto rate = static_cast<double>(source.rate());

    peaks.clear();
    peaks.step = 1.0;
    FramePeakAnalyser analyser;
    std::vector<int32_t> samples;
    std::vector<FramePeak> framePeaks;
    StageProgress progress(frameCount);
    for (int64_t i = 0; i < frameCount; ++i) {
        const GridFrame frame = transcriptionFrame(grid, perTick, i, total);
        source.read_range_into(samples, static_cast<int32_t>(start + frame.start), frame.length);
        analyser.analyse(samples.data(), frame.length, gaussian, rate, framePeaks);
        const auto from = static_cast<int32_t>(frame.start);
        for (const FramePeak& fp : framePeaks) {
            PitchCurve* curve = peaks.addCurve(from, from + frame.length);
            auto point = std::make_unique<CurvePoint>();
            point->frame = from;
            point->curve = curve;
            point->pitch = fp.pitch;
            point->weight = fp.weight;
            point->level = kPeakLevel;
            curve->points.push_back(std::move(point));
        }
        progress.step(i + 1);
    }
}

TPtr<NoteSpectrum> transcribeToSpectrum(const NoteTrack& grid, unsigned options, SampleStream& source, int32_t start,
                                        int32_t end) {
    const bool perTick = (options & kPerTick) != 0;
    TPtr<NoteTrack> model;
    {
        NoteTrack peakNotes;
        {
            PitchCurveSet peaks;
            collectGridPeaks(grid, perTick, (options & kGaussianWindow) != 0, source, start, end, peaks);
            const double tuning = estimateTuning(peaks);
            emitNotes(0, NoteSpectrum::kBins - 1, std::vector<int>(NoteSpectrum::kBins, 0), tuning, peaks, peakNotes);
        }
        model = buildSegmentNotes(peakNotes, grid, (options & kNeighbourSubtraction) != 0);
    }
    return renderNoteSpectrum(*model, perTick ? kPerTick : 0u);
}

}  // namespace kalderin
