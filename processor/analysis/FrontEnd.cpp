// The front end's entry points: reopening the file at 500 Hz and handing the
// bass notes to the pipeline.
#include "analysis/FrontEnd.h"

#include <stdexcept>

#include "audio/WaveSource.h"

namespace kalderin {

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
