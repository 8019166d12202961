#include "extended/ExtendedAnalysis.h"

#include <algorithm>

#include "extended/BarAccents.h"
#include "extended/BassInversion.h"
#include "extended/BeatSubdivision.h"
#include "extended/BeatFeatures.h"
#include "extended/ChordChain.h"
#include "extended/ChordEmission.h"
#include "extended/ChordSegments.h"
#include "extended/HarteLabel.h"
#include "extended/KeyPosterior.h"
#include "extended/MeterRefinement.h"
#include "extended/MusicEnd.h"
#include "extended/SeventhEvidence.h"
#include "extended/SeventhRule.h"
#include "harmony/BarDetection.h"

namespace kalderin::extended {

namespace {

constexpr double kRate = 22050.0;

// Ticks whose start lies inside the analysed audio.
int tickCountOf(const NoteTrack& grid, int32_t length) {
    int n = 0;
    while (grid.frameToSample(n) < length) ++n;
    return n;
}

void sumInto(std::array<double, 12>& into, const std::array<double, 12>& add) {
    for (int pc = 0; pc < 12; ++pc) into[pc] += add[pc];
}

ChordState transposed(const ChordState& c, int transpose) {
    if (c.quality == ChordQuality::None) return c;
    return ChordState{c.quality, ((c.root + transpose) % 12 + 12) % 12};
}

}  // namespace

ExtendedResult analyseExtended(const BarStageIntermediates& in, const ExtendedOptions& options) {
    const DecoderParameters& par = options.parameters;
    ExtendedResult out;
    NoteTrack grid;
    grid.setBeatMap(in.beatGrid);
    const int32_t length = std::max(in.analysedLength, 0);
    const int ticks = length > 0 ? tickCountOf(grid, length) : 0;
    out.duration = length / kRate;
    for (int t = 0; t <= ticks; ++t) out.tickTimes.push_back(std::min(grid.frameToSample(t), length) / kRate);
    for (int t = 1; t < ticks; ++t) out.beats.push_back(grid.frameToSample(t) / kRate);

    static const NoteSpectrum kNone;
    const std::vector<BeatFeatures> beats = beatFeatures(in.beatSpectra ? *in.beatSpectra : kNone, ticks);
    const KeyPosterior key = estimateKey(beats, par.keySharpness);
    out.keyCode = key.best;
    out.key = keyLabel(key.best, options.transpose);

    const bool reportTriads = options.vocabulary == Vocabulary::MajMin;
    const std::vector<ChordState> states =
        chordStates(reportTriads && par.majMinFromSevenths == 0.0 ? Vocabulary::MajMin : Vocabulary::Sevenths);
    const ScoreMatrix scores = emissionScores(beats, states, key, par);
    // Chords change on the first beat of a bar more readily than inside it.
    std::vector<double> stayInto(ticks, par.selfTransition);
    if (par.barStartSelfTransition > 0.0)
        for (int32_t s : in.barStarts)
            if (s >= 0 && s < ticks) stayInto[s] = par.barStartSelfTransition;
    const std::vector<int> path =
        changesWhereSoundStarts(bestPath(scores, stayInto), silentBeats(beats, par.silentFraction), states);
    std::vector<ChordSegment> segments = segmentsOfPath(path, states, statePosteriors(scores, stayInto));
    if (par.fadingBeatRatio > 0.0) segments = withoutFadingLastBeat(std::move(segments), beats, par.fadingBeatRatio);

    // Sevenths are tested on the notes above the bass, before neighbour subtraction when
    // the bar stage lent those spectra (it takes much of a seventh a semitone from the root).
    const NoteSpectrum& seventhSpectra =
        in.beatSpectraUnsubtracted ? *in.beatSpectraUnsubtracted : in.beatSpectra ? *in.beatSpectra : kNone;
    const std::vector<BeatFeatures> seventhBeats = seventhEvidence(seventhSpectra, ticks, par.twelfthShare);
    const SeventhTest seventhTest{par.seventhThreshold, par.majorSeventhThreshold, par.seventhBeatShare};
    for (ChordSegment& seg : segments) {
        std::array<double, 12> bassEnergy{};
        std::vector<std::array<double, 12>> trebleEnergies;
        for (int t = seg.firstTick; t < seg.endTick; ++t) {
            sumInto(bassEnergy, beats[t].bassEnergy);
            trebleEnergies.push_back(trebleEnergy(seventhBeats[t]));
        }
        seg.chord = reportTriads ? ChordState{triadOf(seg.chord.quality), seg.chord.root}
                                 : withSeventhOnBeats(seg.chord, trebleEnergies, seventhTest);
        seg.bass = bassOfChord(seg.chord, bassEnergy, par.bassDominance);
    }
    // The seventh stage may have made neighbours equal again.
    std::vector<ChordSegment> merged;
    for (const ChordSegment& seg : segments) {
        if (!merged.empty() && merged.back().chord == seg.chord && merged.back().bass == seg.bass) {
            ChordSegment& last = merged.back();
            double a = last.endTick - last.firstTick, b = seg.endTick - seg.firstTick;
            last.confidence = (last.confidence * a + seg.confidence * b) / (a + b);
            last.endTick = seg.endTick;
        } else {
            merged.push_back(seg);
        }
    }

    std::vector<bool> changes(ticks, false);
    for (size_t i = 1; i < merged.size(); ++i) changes[merged[i].firstTick] = true;
    std::vector<int32_t> detectedStarts;
    for (int32_t s : in.barStarts)
        if (s < ticks) detectedStarts.push_back(s);
    bool compound = true;
    std::vector<double> onsets(ticks, 0.0);
    if (in.intensity) {
        const IntensityCurve& curve = *in.intensity;
        auto onsetAt = [&](double x) { return static_cast<double>(onsetStrengthAtTick(grid, curve, x)); };
        if (par.compoundRatio > 0.0) compound = tripleSubdivisionRatio(onsetAt, ticks) >= par.compoundRatio;
        for (int t = 0; t < ticks; ++t) onsets[t] = onsetAt(t);
    }
    if (par.barPhaseFromChanges > 0.0) detectedStarts = barStartsOnChanges(detectedStarts, changes);
    const int detectedMeter = commonBarLength(detectedStarts);
    if (par.halfBeatOffbeatRatio > 0.0)
        detectedStarts =
            joinHalfBeatBars(detectedStarts, changes, onsets, par.halfBeatOffbeatRatio, par.meterChangeShare);
    RefinedBars bars = refineBars(detectedStarts, changes, par.meterChangeShare, compound);
    if (par.tripleAccentShare > 0.0 && bars.meter == bars.detectedMeter &&
        accentsEveryThreeBeats(detectedStarts, bars.meter, onsets, par.tripleAccentShare)) {
        bars.starts = splitBars(detectedStarts, bars.meter, 3);
        bars.meter = 3;
    }
    // Downbeats only where the piece sounds: from the first chord to the end of the last.
    if (par.barsWithChordsOnly > 0.0 && !merged.empty()) {
        auto sounding = [](const ChordSegment& seg) { return seg.chord.quality != ChordQuality::None; };
        auto first = std::find_if(merged.begin(), merged.end(), sounding);
        auto last = std::find_if(merged.rbegin(), merged.rend(), sounding);
        if (first != merged.end())
            bars.starts = barStartsWithin(withBarsBefore(bars.starts, bars.meter), bars.meter, first->firstTick,
                                          last->endTick);
    }
    out.meter = bars.meter;
    out.meterDetected = detectedMeter;
    for (int32_t s : bars.starts) {
        out.barStartTicks.push_back(s);
        out.downbeats.push_back(grid.frameToSample(s) / kRate);
    }

    for (const ChordSegment& seg : merged) {
        ExtendedChord c;
        c.start = out.tickTimes[seg.firstTick];
        c.end = out.tickTimes[seg.endTick];
        c.chord = transposed(seg.chord, options.transpose);
        c.bass = seg.bass < 0 ? -1 : ((seg.bass + options.transpose) % 12 + 12) % 12;
        c.label = chordLabel(c.chord, c.bass, 0);
        c.confidence = seg.confidence;
        auto after = std::upper_bound(bars.starts.begin(), bars.starts.end(), seg.firstTick);
        c.bar = static_cast<int>(after - bars.starts.begin());
        c.beat = seg.firstTick - (c.bar > 0 ? bars.starts[c.bar - 1] : 0) + 1;
        out.chords.push_back(c);
        out.chordStartTicks.push_back(seg.firstTick);
    }
    return out;
}

}  // namespace kalderin::extended
