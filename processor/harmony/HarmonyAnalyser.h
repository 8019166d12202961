// The harmony analyser: chord probabilities per grid frame from a harmonic and a
// bass pitch-class profile, combined with key, repetition and continuity evidence.
#pragma once

#include "api/TPtr.h"
#include "harmony/ChordTemplates.h"
#include "harmony/KeyEstimator.h"
#include "harmony/PitchClassProfile.h"
#include "harmony/ScoreRows.h"

namespace kalderin {

// Chord likelihood of one profile: e^(-d / spread) for the squared distance d to
// each of the 24 chord templates, normalised.
ChordRow chordLikelihood(const ProfileRow& profile, const ChordTemplateTable& templates, double spread);

// Weights the raw likelihood of every frame that has a bass frame by how much bass
// energy sits on each chord's root. A bass profile without energy changes nothing.
void applyBassWeighting(ScoreRows& raw, const PitchClassProfile& bass, const ChordTemplateTable& templates);

// Multiplies each row by its raw likelihood and by the probability that the chord
// belongs to the key (global distribution, or the frame's local key), then normalises.
// A key distribution without any weight counts as all keys equally likely.
void applyKeyPrior(ScoreRows& working, const ScoreRows& raw, const KeyChordSets& keyChords,
                   const KeyDistribution* global, const std::vector<LocalKey>& local);

// Forward-backward pass over a chain that prefers to stay on the same chord.
// `forward` and `backward` receive the messages. Needs at least two frames.
void forwardBackward(ScoreRows& working, ScoreRows& forward, ScoreRows& backward);

class HarmonyAnalyser {
public:
    HarmonyAnalyser(TPtr<PitchClassProfile> harmonic, TPtr<PitchClassProfile> bass);
    virtual ~HarmonyAnalyser() = default;

    // Runs key estimation, key prior, optional repetition smoothing, the
    // forward-backward pass and the final root. Always returns true.
    bool analyse(bool useGlobalKey, bool useRepetition);

    int frameCount() const { return frames_; }
    double level(int frame) const { return harmonic_->frames[static_cast<size_t>(frame)].level; }
    const ChordRow& finalScores(int frame) const { return working_[static_cast<size_t>(frame)]; }
    const ChordRow& keyedScores(int frame) const { return keyed_[static_cast<size_t>(frame)]; }
    const ScoreRows& rawLikelihood() const { return raw_; }
    const KeyEstimator& keys() const { return keys_; }
    double templateSpreadValue() const { return spread_; }
    const KeyChordSets& keyChords() const { return keyChords_; }

    // Power the combined scores stood at before the final root was taken.
    double exponentBeforeRoot() const { return exponentBeforeRoot_; }
    double scoreExponent() const { return scoreExponent_; }

private:
    TPtr<PitchClassProfile> harmonic_, bass_;
    ChordTemplateTable templates_;
    double spread_;
    KeyEstimator keys_;
    KeyChordSets keyChords_;
    int frames_;
    ScoreRows raw_, working_, keyed_, forward_, backward_;
    double scoreExponent_ = 1.0;
    double exponentBeforeRoot_ = 1.0;
};

}  // namespace kalderin
