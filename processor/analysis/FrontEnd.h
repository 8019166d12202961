// The spectral front end: re-reads the audio at 500 Hz, measures the bass register
// with a resonator bank every 20 ms, keeps the spectral peaks and turns them into
// bass notes.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/FilterBank.h"
#include "analysis/NoteTrack.h"
#include "analysis/PeakFrames.h"
#include "analysis/PitchCurves.h"
#include "api/TPtr.h"
#include "audio/SampleStream.h"

namespace kalderin {

class WaveSource;

// Rate at which the front end reads the audio, and its frame hop in those samples.
inline constexpr int32_t kFrontEndRate = 500;
inline constexpr int32_t kFrontEndHop = 10;
// The frame hop in samples at 22050 Hz (20 ms).
inline constexpr double kFrontEndStep = 441.0;

// Bins of the bass bank: 27.5 Hz up to 150 Hz at 48 bins per octave, plus 2 (120).
int bassBankBinCount();
// Designs the bank the front end runs: 500 Hz, 27.5 Hz upwards in quarter semitones, q 1.
void designBassBank(FilterBank& bank);

// Finds the peaks of one frame of bin magnitudes against their local median and
// appends them as a new frame. Holds its scratch buffers so frames do not allocate.
class FramePeakPicker {
public:
    explicit FramePeakPicker(int count);
    // `magnitudes` holds `count` values; their storage is the picker's own input buffer.
    float* magnitudes() { return padded_.data() + kPad; }
    // Computes background and peaks of the values in magnitudes() into a new frame.
    void pickInto(PeakFrames& out);
    // The background (median of 17) of each bin from the last pickInto.
    const std::vector<float>& background() const { return background_; }

private:
    static constexpr int kPad = 8;  // half the median window; bins outside the bank read 0
    int count_;
    std::vector<float> padded_;      // kPad zeros, count_ magnitudes, zeros
    std::vector<float> background_;  // median of 17 around each bin
    std::vector<float> medians_;     // the same, in whole groups of eight
    bool avx_ = false;               // take the medians with AVX
};

// The frame loop over a 500 Hz stream, samples first..last (exclusive end, 500 Hz
// indices): one frame of peaks every 10 samples, appended to `out`, whose step
// becomes 441. Moves the progress counter by the stage weight, one step per frame,
// and checks for cancellation after each frame.
void runFrameLoop(SampleStream& at500, int32_t first, int32_t last, PeakFrames& out);

// The frame loop followed by the bass-note post-processing.
void analyseLowRegisterStream(SampleStream& at500, int32_t first, int32_t last, PeakFrames& peaks,
                              PitchCurveSet& curves, NoteTrack& track);

// The 500 Hz range [first, last) covering source-rate samples [start, end):
// floor(500 * start / rate) and ceil(500 * end / rate).
int32_t frontEndFirst(int32_t start, int32_t sourceRate);
int32_t frontEndLast(int32_t end, int32_t sourceRate);

// Opens a 500 Hz reader on the source's file and analyses source-rate samples
// [start, end). Raises "Error opening file" or "This file type is not supported".
void analyseLowRegister(WaveSource& source, int32_t start, int32_t end, PeakFrames& peaks, PitchCurveSet& curves,
                        NoteTrack& track);

// The pipeline's entry: puts a fresh track into trackHolder, and for any mode but 0
// fills it with the bass notes of [start, end). The peak and curve containers are
// optional; temporaries are used when they are null.
void runFrontEnd(int mode, const TPtr<WaveSource>& source, int32_t start, int32_t end, PeakFrames* peaks,
                 PitchCurveSet* curves, TPtr<NoteTrack>& trackHolder);

}  // namespace kalderin
