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

// A pitch class moved by `transpose` semitones; -1 (none) stays.
int transposedPitchClass(int pc, int transpose) { return pc < 0 ? pc : ((pc + transpose) % 12 + 12) % 12; }

const NoteSpectrum& orSilence(const TPtr<NoteSpectrum>& spectra) {
    static const NoteSpectrum kNone;
    return spectra ? *spectra : kNone;
}

// The chords of the piece, beat by beat: decoded, cut at the end of the music, given
// their sevenths (or reduced to triads) and bass notes, equal neighbours joined.
std::vector<ChordSegment> chordSegmentsOf(const BarStageIntermediates& in, const std::vector<BeatFeatures>& beats,
                                          const std::vector<int32_t>& detectedStarts, const KeyPosterior& key,
                                          bool reportTriads, const DecoderParameters& par) {
    const std::vector<ChordState> states =
        chordStates(reportTriads && par.majMinFromSevenths == 0.0 ? Vocabulary::MajMin : Vocabulary::Sevenths);
    const ScoreMatrix scores = emissionScores(beats, states, key, par);
    // Chords change on the first beat of a bar more readily than inside it.
    std::vector<double> stayInto(beats.size(), par.selfTransition);
    if (par.barStartSelfTransition > 0.0)
        for (int32_t s : detectedStarts) stayInto[s] = par.barStartSelfTransition;
    const std::vector<int> path =
        changesWhereSoundStarts(bestPath(scores, stayInto), silentBeats(beats, par.silentFraction), states);
    std::vector<ChordSegment> segments = segmentsOfPath(path, states, statePosteriors(scores, stayInto));
    if (par.fadingBeatRatio > 0.0) segments = withoutFadingLastBeat(std::move(segments), beats, par.fadingBeatRatio);

    // Sevenths are tested on the notes above the bass, before neighbour subtraction when
    // the bar stage lent those spectra (it takes much of a seventh a semitone from the root).
    const std::vector<BeatFeatures> seventhBeats = seventhEvidence(
        orSilence(in.beatSpectraUnsubtracted ? in.beatSpectraUnsubtracted : in.beatSpectra), beats.size(),
        par.twelfthShare);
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
    return merged;
}

// The bars of the extended result: detected bars moved, joined or split by the chord
// changes and the onsets, and kept only where the piece sounds. `detectedMeter` is
// reported as the bar length after the phase move, before any joining or splitting.
RefinedBars refinedBarsOf(const BarStageIntermediates& in, const NoteTrack& grid, std::vector<int32_t> starts,
                          const std::vector<ChordSegment>& chords, int ticks, const DecoderParameters& par) {
    std::vector<bool> changes(ticks, false);
    for (size_t i = 1; i < chords.size(); ++i) changes[chords[i].firstTick] = true;
    bool compound = true;
    std::vector<double> onsets(ticks, 0.0);
    if (in.intensity) {
        const IntensityCurve& curve = *in.intensity;
        auto onsetAt = [&](double x) { return static_cast<double>(onsetStrengthAtTick(grid, curve, x)); };
        if (par.compoundRatio > 0.0) compound = tripleSubdivisionRatio(onsetAt, ticks) >= par.compoundRatio;
        for (int t = 0; t < ticks; ++t) onsets[t] = onsetAt(t);
    }
    if (par.barPhaseFromChanges > 0.0) starts = barStartsOnChanges(starts, changes);
    const int detectedMeter = commonBarLength(starts);
    if (par.halfBeatOffbeatRatio > 0.0)
        starts = joinHalfBeatBars(starts, changes, onsets, par.halfBeatOffbeatRatio, par.meterChangeShare);
    RefinedBars bars = refineBars(starts, changes, par.meterChangeShare, compound);
    if (par.tripleAccentShare > 0.0 && bars.meter == bars.detectedMeter &&
        accentsEveryThreeBeats(starts, bars.meter, onsets, par.tripleAccentShare)) {
        bars.starts = splitBars(starts, bars.meter, 3);
        bars.meter = 3;
    }
    // Downbeats only where the piece sounds: from the first chord to the end of the last.
    auto sounding = [](const ChordSegment& seg) { return seg.chord.quality != ChordQuality::None; };
    auto first = std::find_if(chords.begin(), chords.end(), sounding);
    if (par.barsWithChordsOnly > 0.0 && first != chords.end()) {
        auto last = std::find_if(chords.rbegin(), chords.rend(), sounding);
        bars.starts = barStartsWithin(withBarsBefore(bars.starts, bars.meter), bars.meter, first->firstTick,
                                      last->endTick);
    }
    bars.detectedMeter = detectedMeter;
    return bars;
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

    const std::vector<BeatFeatures> beats = beatFeatures(orSilence(in.beatSpectra), ticks);
    const KeyPosterior key = estimateKey(beats, par.keySharpness);
    out.keyCode = key.best;
    out.key = keyLabel(key.best, options.transpose);

    std::vector<int32_t> detectedStarts;
    for (int32_t s : in.barStarts)
        if (s >= 0 && s < ticks) detectedStarts.push_back(s);
    const std::vector<ChordSegment> chords = chordSegmentsOf(in, beats, detectedStarts, key,
                                                             options.vocabulary == Vocabulary::MajMin, par);
    const RefinedBars bars = refinedBarsOf(in, grid, detectedStarts, chords, ticks, par);
    out.meter = bars.meter;
    out.meterDetected = bars.detectedMeter;
    for (int32_t s : bars.starts) {
        out.barStartTicks.push_back(s);
        out.downbeats.push_back(grid.frameToSample(s) / kRate);
    }

    for (const ChordSegment& seg : chords) {
        ExtendedChord c;
        c.start = out.tickTimes[seg.firstTick];
        c.end = out.tickTimes[seg.endTick];
        c.chord = seg.chord.quality == ChordQuality::None
                      ? seg.chord
                      : ChordState{seg.chord.quality, transposedPitchClass(seg.chord.root, options.transpose)};
        c.bass = transposedPitchClass(seg.bass, options.transpose);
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
