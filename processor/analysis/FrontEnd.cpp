// The front end's entry points: reopening the file at 500 Hz and handing the
// bass notes to the pipeline.
#include "analysis/FrontEnd.h"

#include <stdexcept>

#include "audio/WaveSource.h"

namespace kalderin {

int32_t frontEndFirst(int32_t start, int32_t sourceRate) {
    if (sourceRate <= 0) return 0;
    int64_t num = static_cast<int64_t>(kFrontEndRate) * start;
    int64_t q = num / sourceRate;
    if (num % sourceRate != 0 && num < 0) --q;  // floor
    return static_cast<int32_t>(q);
}

int32_t frontEndLast(int32_t end, int32_t sourceRate) {
    if (sourceRate <= 0) return 0;
    int64_t num = static_cast<int64_t>(kFrontEndRate) * end;
    int64_t q = num / sourceRate;
    if (num % sourceRate != 0 && num > 0) ++q;  // ceiling
    return static_cast<int32_t>(q);
}

void analyseLowRegister(WaveSource& source, int32_t start, int32_t end, PeakFrames& peaks, PitchCurveSet& curves,
                        NoteTrack& track) {
    WaveSource at500(kFrontEndRate);
    int opened = at500.open(source.fileRef());
    if (opened >= 3) throw std::runtime_error("This file type is not supported");
    if (opened != 0) throw std::runtime_error("Error opening file");
    analyseLowRegisterStream(at500, frontEndFirst(start, source.rate()), frontEndLast(end, source.rate()), peaks,
                             curves, track);
}

void runFrontEnd(int mode, const TPtr<WaveSource>& source, int32_t start, int32_t end, PeakFrames* peaks,
                 PitchCurveSet* curves, TPtr<NoteTrack>& trackHolder) {
    trackHolder = makeT<NoteTrack>();
    if (mode == 0 || !source) return;

    TPtr<PeakFrames> ownPeaks;
    TPtr<PitchCurveSet> ownCurves;
    if (!peaks) {
        ownPeaks = makeT<PeakFrames>();
        peaks = ownPeaks.get();
    }
    if (!curves) {
        ownCurves = makeT<PitchCurveSet>();
        curves = ownCurves.get();
    }
    analyseLowRegister(*source, start, end, *peaks, *curves, *trackHolder);
}

}  // namespace kalderin
