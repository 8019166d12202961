/*
 * Turns per-frame pitch-class profiles into a distribution over 24 chords for each frame. The
 * constructor computes template likelihoods once and reweights them by the bass profile into raw_.
 * analyse then copies raw_ into working_ and multiplies in key evidence, optional repetition
 * smoothing and a forward-backward pass, in that order. Each step raises the scores to a higher
 * effective power, tracked in scoreExponent_, and the final root brings them back to the scale of
 * one likelihood. keyed_ keeps the scores as they stand right after the key prior.
 */
#include "harmony/HarmonyAnalyser.h"

#include <algorithm>
#include <cmath>

#include "harmony/RepetitionSmoothing.h"
#include "maths/VectorMaths.h"

namespace kalderin {

namespace {

// Powers each stage adds to the scores; with all three stages the final root is 1 / (2.0 * 1.6 *
// 2.4) = 1 / 7.68.
constexpr double kKeyPriorPower = 2.0;
constexpr double kRepetitionPower = 1.6;
constexpr double kChainPower = 2.4;

// Staying on a chord weighs twice as much as moving to any one other chord.
constexpr double kStayWeight = 1.0 / 300.0;
constexpr double kMoveWeight = 1.0 / 600.0;

double chainWeight(size_t from, size_t to) { return from == to ? kStayWeight : kMoveWeight; }

}  // namespace

ChordRow chordLikelihood(const ProfileRow& profile, const ChordTemplateTable& templates, double spread) {
    ChordRow row{};
    for (size_t c = 0; c < 24; ++c) row[c] = std::exp(-squaredDistance(profile, templates[c]) / spread);
    normaliseRow(row);
    return row;
}

void applyBassWeighting(ScoreRows& raw, const PitchClassProfile& bass, const ChordTemplateTable& templates) {
    if (bass.frames.empty()) return;
    const double loudest = bass.largestLevel();
    if (!(loudest > 0.0)) return;
    const size_t frames = std::min(raw.size(), bass.frames.size());
    for (size_t h = 0; h < frames; ++h) {
        const PitchClassProfile::Frame& f = bass.frames[h];
        // e is (level / loudest)^0.2, in (0, 1]. A frame at 1/32 of the loudest gets e = 0.5, so
        // bass weights of 1.0 and 0.4 become 1.0 and about 0.63, which flattens the effect of
        // quiet bass.
        double e = std::pow(f.level / loudest, 0.2);
        ChordRow b{};
        for (size_t c = 0; c < 24; ++c) b[c] = dotProduct(f.profile, templates[24 + c]);
        normaliseRow(b);
        // The 0.2 offset keeps a chord with no bass match from being zeroed.
        for (double& v : b) v = std::pow(v + 0.2, e);
        normaliseRow(b);
        for (size_t c = 0; c < 24; ++c) raw[h][c] *= b[c];
        normaliseRow(raw[h]);
    }
}

void applyKeyPrior(ScoreRows& working, const ScoreRows& raw, const KeyChordSets& keyChords,
                   const KeyDistribution* global, const std::vector<LocalKey>& local) {
    KeyDistribution uniform;
    uniform.fill(1.0 / 24.0);
    for (size_t i = 0; i < working.size(); ++i) {
        // Without a global distribution, local needs one entry per row of working.
        const KeyDistribution* keys = global ? global : &local[i].probabilities;
        // A frame with no sound anywhere in its key windows has no key evidence: all
        // keys are equally likely. A zero distribution would zero the row, and the
        // forward-backward pass would carry that zero to every frame of the piece.
        double total = 0.0;
        for (double p : *keys) total += p;
        if (total == 0.0) keys = &uniform;
        ChordRow inKey{};
        for (size_t k = 0; k < 24; ++k)
            for (int c : keyChords[k]) inKey[static_cast<size_t>(c)] += (*keys)[k];
        // working starts as the normalised raw rows, so this multiplies raw in a second time,
        // which is what kKeyPriorPower counts.
        for (size_t c = 0; c < 24; ++c) working[i][c] *= raw[i][c] * inKey[c];
        normaliseRow(working[i]);
    }
}

void forwardBackward(ScoreRows& working, ScoreRows& forward, ScoreRows& backward) {
    const size_t n = working.size();
    forward.assign(n, ChordRow{});
    backward.assign(n, ChordRow{});
    if (n < 2) return;

    forward[0].fill(1.0);
    normaliseRow(forward[0]);
    for (size_t t = 1; t < n; ++t) {
        for (size_t c = 0; c < 24; ++c) {
            double sum = 0.0;
            for (size_t from = 0; from < 24; ++from)
                sum += chainWeight(c, from) * working[t - 1][from] * forward[t - 1][from];
            forward[t][c] = sum;
        }
        normaliseRow(forward[t]);
    }

    backward[n - 1].fill(1.0);
    normaliseRow(backward[n - 1]);
    // Counts t from n - 2 down to 0 without wrapping the unsigned index.
    for (size_t t = n - 1; t-- > 0;) {
        for (size_t c = 0; c < 24; ++c) {
            double sum = 0.0;
            for (size_t to = 0; to < 24; ++to) sum += chainWeight(c, to) * working[t + 1][to] * backward[t + 1][to];
            backward[t][c] = sum;
        }
        normaliseRow(backward[t]);
    }

    for (size_t t = 0; t < n; ++t) {
        for (size_t c = 0; c < 24; ++c)
            working[t][c] = working[t][c] * working[t][c] * std::pow(backward[t][c], 0.2) * std::pow(forward[t][c], 0.2);
        normaliseRow(working[t]);
    }
}

HarmonyAnalyser::HarmonyAnalyser(TPtr<PitchClassProfile> harmonic, TPtr<PitchClassProfile> bass)
    : harmonic_(harmonic ? std::move(harmonic) : makeT<PitchClassProfile>()),
      bass_(bass ? std::move(bass) : makeT<PitchClassProfile>()),
      templates_(buildChordTemplates()),
      spread_(templateSpread(templates_)),
      keyChords_(keyChordSet()),
      frames_(harmonic_->frameCount()) {
    raw_.resize(static_cast<size_t>(frames_));
    for (size_t i = 0; i < raw_.size(); ++i) raw_[i] = chordLikelihood(harmonic_->frames[i].profile, templates_, spread_);
    applyBassWeighting(raw_, *bass_, templates_);
}

bool HarmonyAnalyser::analyse(bool useGlobalKey, bool useRepetition) {
    keys_.estimate(*harmonic_);

    // working_ is rebuilt from raw_ on each call, so analyse never changes raw_.
    working_ = raw_;
    normaliseRows(working_);

    applyKeyPrior(working_, raw_, keyChords_, useGlobalKey ? &keys_.global() : nullptr, keys_.local());
    scoreExponent_ *= kKeyPriorPower;

    keyed_ = working_;

    if (useRepetition) {
        smoothRepetitions(working_);
        scoreExponent_ *= kRepetitionPower;
    }

    if (frames_ >= 2) {
        forwardBackward(working_, forward_, backward_);
        scoreExponent_ *= kChainPower;
    }

    // Back to the scale of a single likelihood.
    exponentBeforeRoot_ = scoreExponent_;
    const double root = 1.0 / scoreExponent_;
    for (ChordRow& row : working_) {
        for (double& v : row) v = std::pow(v, root);
        normaliseRow(row);
    }
    // After the root the exponent is back at about 1.
    scoreExponent_ *= root;
    return true;
}

}  // namespace kalderin
