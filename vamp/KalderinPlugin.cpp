#include "vamp/KalderinPlugin.h"

#include <cmath>
#include <exception>
#include <memory>
#include <mutex>

#include "analysis/NoteTrack.h"
#include "audio/MemoryAudio.h"
#include "pipeline/AnalyseFile.h"
#include "vamp/AnalysisFeatures.h"

namespace kalderin_vamp {

namespace {

constexpr double kAnalysisRate = 22050.0;

enum OutputIndex { kChords = 0, kBeats = 1, kBars = 2, kBassNotes = 3 };

// The engine runs one analysis at a time per process (its state and the FFT
// planner are shared), so plug-in instances in one host take turns.
std::mutex g_analysisMutex;

// Copies what the pipeline finds on the way, before later stages change it.
class FeatureCollector : public kalderin::AnalysisObserver {
public:
    void stepBegins(kalderin::AnalysisStep) override {}
    void bassNotesFound(const kalderin::NoteTrack& bassNotes) override { bass = bassNotesOf(bassNotes); }
    void beatsFound(const kalderin::NoteTrack& beatMap) override {
        beatMap_.setBeatMap(beatMap.beatMap());
        haveBeats = true;
    }
    std::vector<int64_t> beats(int64_t length) const { return haveBeats ? beatsOf(beatMap_, length) : std::vector<int64_t>{}; }

    std::vector<BassNote> bass;

private:
    kalderin::NoteTrack beatMap_;
    bool haveBeats = false;
};

Vamp::Plugin::OutputDescriptor timedOutput(const std::string& id, const std::string& name, const std::string& description,
                                           size_t bins) {
    Vamp::Plugin::OutputDescriptor d;
    d.identifier = id;
    d.name = name;
    d.description = description;
    d.hasFixedBinCount = true;
    d.binCount = bins;
    d.sampleType = Vamp::Plugin::OutputDescriptor::VariableSampleRate;
    // Every time lies on the analysis grid of 22050 per second.
    d.sampleRate = static_cast<float>(kAnalysisRate);
    return d;
}

Vamp::Plugin::Feature featureAt(int64_t sample, int64_t originFrame, float inputRate) {
    Vamp::Plugin::Feature f;
    f.hasTimestamp = true;
    f.timestamp = Vamp::RealTime::fromSeconds(static_cast<double>(sample) / kAnalysisRate) +
                  Vamp::RealTime::frame2RealTime(originFrame, static_cast<unsigned>(std::lround(inputRate)));
    return f;
}

}  // namespace

KalderinPlugin::KalderinPlugin(float inputSampleRate) : Vamp::Plugin(inputSampleRate) {}

std::string KalderinPlugin::getDescription() const {
    return "Recognises one major or minor chord (or none) per bar, with the beats, bars and bass notes it is based on. "
           "The whole input is analysed at the end; no progress or cancellation while it runs.";
}

Vamp::Plugin::OutputList KalderinPlugin::getOutputDescriptors() const {
    OutputList list;
    list.push_back(timedOutput("chords", "Chords", "One chord per bar, at the bar's start: C, a (minor), ..., N for none", 0));
    list.push_back(timedOutput("beats", "Beats", "The beats found by the beat tracker", 0));
    auto bars = timedOutput("bars", "Bars", "Bar starts; the value is the number of beats in the bar", 1);
    bars.unit = "beats";
    bars.isQuantized = true;
    bars.quantizeStep = 1;
    list.push_back(bars);
    auto bass = timedOutput("bassnotes", "Bass notes", "Bass notes with their duration; the value is the MIDI note number", 1);
    bass.unit = "MIDI pitch";
    bass.isQuantized = true;
    bass.quantizeStep = 1;
    bass.hasDuration = true;
    list.push_back(bass);
    return list;
}

bool KalderinPlugin::initialise(size_t channels, size_t stepSize, size_t blockSize) {
    initialised_ = false;
    const double rate = getInputSampleRate();
    // The conversion chains take whole rates only.
    if (channels < getMinChannelCount() || channels > getMaxChannelCount() || blockSize == 0 || stepSize == 0 ||
        stepSize > blockSize || !(rate >= 1.0) || rate != std::floor(rate) || rate > 1e6)
        return false;
    blocks_.start(static_cast<unsigned>(channels), static_cast<unsigned>(blockSize));
    initialised_ = true;
    return true;
}

void KalderinPlugin::reset() { blocks_.clear(); }

Vamp::Plugin::FeatureSet KalderinPlugin::process(const float* const* inputBuffers, Vamp::RealTime timestamp) {
    if (initialised_) {
        const auto rate = static_cast<unsigned>(std::lround(getInputSampleRate()));
        blocks_.add(inputBuffers, Vamp::RealTime::realTime2Frame(timestamp, rate));
    }
    return {};
}

Vamp::Plugin::FeatureSet KalderinPlugin::getRemainingFeatures() {
    FeatureSet features;
    if (!initialised_) return features;
    const int64_t origin = blocks_.firstFrame();
    auto audio = std::make_shared<kalderin::MemoryAudio>();
    audio->rate = static_cast<uint32_t>(std::lround(getInputSampleRate()));
    audio->channels = static_cast<uint16_t>(blocks_.channels());
    audio->samples = blocks_.takeFrames();
    if (audio->samples.empty()) return features;

    FeatureCollector collector;
    kalderin::AnalysisOutcome outcome;
    {
        std::lock_guard<std::mutex> lock(g_analysisMutex);
        kalderin::MemoryAudioRegistration registration(audio);
        try {
            outcome = kalderin::analyseFile(registration.name(), &collector);
        } catch (const std::exception&) {
            // No beats, bars or chords: the analysis found nothing to show.
            return features;
        }
    }
    if (outcome.openResult != 0 || !outcome.result) return features;
    const kalderin::NoteTrack& result = *outcome.result;
    const float rate = getInputSampleRate();
    const auto length = static_cast<int64_t>(std::ceil(static_cast<double>(audio->samples.size() / audio->channels) *
                                                       kAnalysisRate / audio->rate));

    for (const TimedLabel& chord : chordsPerBar(result)) {
        Feature f = featureAt(chord.sample, origin, rate);
        f.label = chord.label;
        features[kChords].push_back(f);
    }
    for (int64_t beat : collector.beats(length)) features[kBeats].push_back(featureAt(beat, origin, rate));
    for (const Bar& bar : barsOf(result, length)) {
        Feature f = featureAt(bar.sample, origin, rate);
        f.values.push_back(static_cast<float>(bar.beats));
        features[kBars].push_back(f);
    }
    for (const BassNote& note : collector.bass) {
        Feature f = featureAt(note.sample, origin, rate);
        f.hasDuration = true;
        f.duration = Vamp::RealTime::fromSeconds(static_cast<double>(note.duration) / kAnalysisRate);
        f.values.push_back(static_cast<float>(note.midiPitch));
        features[kBassNotes].push_back(f);
    }
    return features;
}

}  // namespace kalderin_vamp
