/*
 * Turns each pitch curve into one note. The note's pitch is the curve's weight-averaged pitch less
 * the tuning, rounded. Its level comes from the curve's strongest weight relative to the loudest
 * point over all curves, plus the per-pitch offset. Its start and end are the curve's frame
 * indices times the set's step. noteLevel maps that ratio to a logarithmic level and rejects
 * levels whose velocity would round to zero.
 */
#include "analysis/CurveNotes.h"

#include <algorithm>
#include <cmath>

#include "analysis/CurveFrames.h"
#include "analysis/NoteTrack.h"
#include "maths/Rounding.h"

namespace kalderin {

std::optional<int32_t> noteLevel(double relative, int offset) {
    // Ratios below e^-64 go straight to the floor and skip the log of zero. For example, relative
    // 0.5 gives 500 * ln 0.5 = -346.6, which rounds to -347.
    int64_t level = relative < std::exp(-64.0) ? -32000 : static_cast<int64_t>(nearest(500.0 * std::log(relative)));
    level = std::clamp<int64_t>(level + offset, -32000, 32767);
    // A low level makes 120 * e^(level/1000) round to 0. At -32000 the factor is e^-32, so the
    // note is dropped.
    if (nearest(120.0 * std::exp(static_cast<double>(level) / 1000.0)) == 0.0) return std::nullopt;
    return static_cast<int32_t>(level);
}

void emitNotes(int lo, int hi, const std::vector<int>& levelOffsets, double tuning, const PitchCurveSet& curves,
               NoteTrack& track) {
    float loudest = 0.0f;
    for (const auto& curve : curves.curves())
        for (const auto& point : curve->points) loudest = std::max(loudest, point->weight);
    // With no positive weight anywhere there are no notes, and the ratio below never divides by
    // zero.
    if (!(loudest > 0.0f)) return;

    for (const auto& curve : curves.curves()) {
        float strongest = 0.0f;
        double weighted = 0.0, total = 0.0;
        for (const auto& point : curve->points) {
            strongest = std::max(strongest, point->weight);
            // The tiny addend keeps total above zero, so the mean is defined even when every
            // weight is 0.
            const double w = point->weight + 1e-100;  // curves of zero weight still have a mean
            weighted += w * point->pitch;
            total += w;
        }
        if (!(strongest > 0.0f)) continue;
        const double note = nearest(weighted / total - tuning);
        // The negated test also drops a NaN mean.
        if (!(note >= lo && note <= hi)) continue;
        const int32_t pitch = static_cast<int32_t>(note);

        const int offset = pitch >= 0 && static_cast<size_t>(pitch) < levelOffsets.size()
                               ? levelOffsets[static_cast<size_t>(pitch)]
                               : 0;
        const std::optional<int32_t> level = noteLevel(static_cast<double>(strongest) / loudest, offset);
        if (!level) continue;

        const int32_t start = toInt32(nearest(curve->startFrame * curves.step));
        int32_t end = toInt32(nearest(curve->endFrame * curves.step));
        // A curve whose rounded ends coincide still gets a note at least one tick long.
        if (end <= start) end = start + 1;
        track.addNote(start, end, pitch, *level, 0, 1, 1);
    }
}

}  // namespace kalderin
