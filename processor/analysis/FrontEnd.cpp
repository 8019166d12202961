// The front end's entry points: reopening the file at 500 Hz and handing the
// bass notes to the pipeline.
#include "analysis/FrontEnd.h"

#include <stdexcept>

#include "audio/WaveSource.h"

namespace kalderin {

void analyseLowRegister(WaveSource& source, int32_t start, int32_t end, PeakFrames& peaks, PitchCurveSet& curves,
                        NoteTrack& track) {
    const int32_t first = frontEndFirst(start, source.rate()), last = frontEndLast(end, source.rate());
    // The analysis may hold the file decoded at this rate already: the same samples
    // a second reader would give, without decoding the file again.
    if (TPtr<SampleStream> held = source.heldAt(kFrontEndRate)) {
        analyseLowRegisterStream(*held, first, last, peaks, curves, track);
        return;
    }
    WaveSource at500(kFrontEndRate);
    int opened = at500.open(source.fileRef());
    if (opened >= 3) throw std::runtime_error("This file type is not supported");
    if (opened != 0) throw std::runtime_error("Error opening file");
    analyseLowRegisterStream(at500, first, last, peaks, curves, track);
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
