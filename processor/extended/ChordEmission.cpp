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
    return parameters.templateWeight * cosine + std::log(beat.bass[chord.root] + 0.1) + std::log(keySupport + 0.1);
}

double noChordScore(const DecoderParameters& parameters) {
    // As a chord fitting the set cosine with neither bass nor key support.
    return parameters.templateWeight * parameters.noChordCosine + 2.0 * std::log(0.1);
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
    double loudest = 0.0;
    for (const BeatFeatures& b : beats) loudest = std::max(loudest, b.level);
    const double none = noChordScore(parameters);

    ScoreMatrix scores(beats.size(), std::vector<double>(states.size(), kImpossible));
    for (size_t t = 0; t < beats.size(); ++t) {
        bool silent = !(beats[t].level > parameters.silentFraction * loudest);
        for (size_t s = 0; s < states.size(); ++s) {
            if (states[s].quality == ChordQuality::None) scores[t][s] = silent ? 0.0 : none;
            else if (!silent) scores[t][s] = chordScore(beats[t], states[s], templates[s], keySupport[s], parameters);
        }
    }
    return scores;
}

}  // namespace kalderin::extended
