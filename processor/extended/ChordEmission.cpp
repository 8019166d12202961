#include "extended/ChordEmission.h"

#include <algorithm>
#include <cmath>

namespace kalderin::extended {

namespace {
// Keeps a beat that must be silent from choosing a chord, without infinities in the sums.
constexpr double kImpossible = -1.0e6;
}  // namespace

double chordScore(const BeatFeatures& beat, const ChordState& chord, const std::array<double, 12>& chordTemplate,
                  double keySupport, const DecoderParameters& parameters) {
    double cosine = 0.0;
    for (int pc = 0; pc < 12; ++pc) cosine += beat.chroma[pc] * chordTemplate[pc];
    return parameters.templateWeight * cosine + parameters.bassWeight * std::log(beat.bass[chord.root] + 0.1) +
           parameters.keyWeight * std::log(keySupport + 0.1);
}

double noChordScore(const DecoderParameters& parameters) {
    // As a chord fitting the set cosine with neither bass nor key support.
    return parameters.templateWeight * parameters.noChordCosine +
           (parameters.bassWeight + parameters.keyWeight) * std::log(0.1);
}

std::vector<bool> silentBeats(const std::vector<BeatFeatures>& beats, double fraction) {
    double loudest = 0.0;
    for (const BeatFeatures& b : beats) loudest = std::max(loudest, b.level);
    std::vector<bool> silent(beats.size());
    for (size_t t = 0; t < beats.size(); ++t) silent[t] = !(beats[t].level > fraction * loudest);
    return silent;
}

ScoreMatrix emissionScores(const std::vector<BeatFeatures>& beats, const std::vector<ChordState>& states,
                           const KeyPosterior& key, const DecoderParameters& parameters) {
    std::vector<std::array<double, 12>> templates;
    std::vector<double> keySupport;
    for (const ChordState& s : states) {
        templates.push_back(chordTemplate(s, parameters.seventhWeight));
        double support = 0.0;
        if (s.quality != ChordQuality::None)
            for (int k = 0; k < 24; ++k)
                if (isDiatonic(s, k)) support += key.probability[k];
        keySupport.push_back(support);
    }
    const double none = noChordScore(parameters);

    // A run of silent beats long enough is no chord; a shorter one tells nothing, so its
    // chord comes from the beats around it.
    const std::vector<bool> silent = silentBeats(beats, parameters.silentFraction);
    ScoreMatrix scores(beats.size(), std::vector<double>(states.size(), kImpossible));
    for (size_t t = 0; t < beats.size();) {
        size_t end = t + 1;
        while (end < beats.size() && silent[end] == silent[t]) ++end;
        // Silence before the first sound or after the last is no chord however short.
        const bool atEdge = t == 0 || end == beats.size();
        const bool forcedNone = silent[t] && (atEdge || static_cast<double>(end - t) >= parameters.silentRun);
        for (size_t u = t; u < end; ++u)
            for (size_t s = 0; s < states.size(); ++s) {
                const bool isNone = states[s].quality == ChordQuality::None;
                if (forcedNone) scores[u][s] = isNone ? 0.0 : kImpossible;
                else if (silent[u]) scores[u][s] = 0.0;
                else scores[u][s] = isNone ? none : chordScore(beats[u], states[s], templates[s], keySupport[s], parameters);
            }
        t = end;
    }
    return scores;
}

}  // namespace kalderin::extended
