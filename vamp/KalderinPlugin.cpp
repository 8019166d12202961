/*
 * A Vamp plug-in that stores all the audio the host feeds and runs one whole analysis only when
 * the host asks for the remaining features. process merely records blocks in HostBlocks.
 * getRemainingFeatures wraps the stored frames as in-memory audio and runs the file pipeline under
 * a process-wide lock, with an observer that copies beats and bass notes. It then runs the
 * per-beat analysis on the kept bar-stage intermediates and turns every result into timestamped
 * features. Times are analysis-rate samples or seconds, shifted by the stream frame of the first
 * block, and nothing is produced unless initialise succeeded.
 */
#include "vamp/KalderinPlugin.h"

#include <cmath>
#include <exception>
#include <memory>
#include <mutex>

#include <optional>

#include "analysis/NoteTrack.h"
#include "audio/MemoryAudio.h"
#include "extended/ExtendedAnalysis.h"
#include "extended/ExtendedFileAnalysis.h"
#include "pipeline/AnalyseFile.h"
#include "pipeline/BarStageIntermediates.h"
#include "vamp/AnalysisFeatures.h"

namespace kalderin_vamp {

namespace {

// The grid the analysis reports positions on; sample counts are divided by it to get seconds.
constexpr double kAnalysisRate = 22050.0;

// Indices into the FeatureSet; they must follow the order in which getOutputDescriptors pushes the
// outputs, or features land under the wrong output.
enum OutputIndex {
    kChords = 0,
    kBeats = 1,
    kBars = 2,
    kBassNotes = 3,
    kExtendedChords = 4,
    kChordConfidence = 5,
    kKey = 6,
    kDownbeats = 7
};

const char* const kVocabularyParameter = "vocabulary";

// The engine runs one analysis at a time per process (its state and the FFT
// planner are shared), so plug-in instances in one host take turns.
std::mutex g_analysisMutex;

// Copies what the pipeline finds on the way, before later stages change it.
class FeatureCollector : public kalderin::AnalysisObserver {
public:
    void stepBegins(kalderin::AnalysisStep) override {}
    // The notes are converted to plain values at once; a second call replaces the earlier list.
    void bassNotesFound(const kalderin::NoteTrack& bassNotes) override { bass = bassNotesOf(bassNotes); }
    void beatsFound(const kalderin::NoteTrack& beatMap) override {
        // Only the beat map is copied, into a track of its own that beatsOf reads later.
        beatMap_.setBeatMap(beatMap.beatMap());
        haveBeats = true;
    }
    // If beatsFound was never called, the beats output stays empty.
    std::vector<int64_t> beats(int64_t length) const { return haveBeats ? beatsOf(beatMap_, length) : std::vector<int64_t>{}; }

    std::vector<BassNote> bass;

private:
    kalderin::NoteTrack beatMap_;
    bool haveBeats = false;
};

// Variable sample rate lets each feature carry its own timestamp; bins is the number of values per
// feature, 0 for outputs that carry only a label.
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

// Sample 44100 with origin 48000 at 48000 Hz gives 2 s from the sample plus 1 s from the origin, 3
// s in all.
Vamp::Plugin::Feature featureAt(int64_t sample, int64_t originFrame, float inputRate) {
    Vamp::Plugin::Feature f;
    f.hasTimestamp = true;
    f.timestamp = Vamp::RealTime::fromSeconds(static_cast<double>(sample) / kAnalysisRate) +
                  Vamp::RealTime::frame2RealTime(originFrame, static_cast<unsigned>(std::lround(inputRate)));
    return f;
}

// The extended analysis gives its times in seconds from the stream's start.
Vamp::Plugin::Feature featureAtSeconds(double seconds, int64_t originFrame, float inputRate) {
    Vamp::Plugin::Feature f;
    f.hasTimestamp = true;
    f.timestamp = Vamp::RealTime::fromSeconds(seconds) +
                  Vamp::RealTime::frame2RealTime(originFrame, static_cast<unsigned>(std::lround(inputRate)));
    return f;
}

}  // namespace

KalderinPlugin::KalderinPlugin(float inputSampleRate) : Vamp::Plugin(inputSampleRate) {}

std::string KalderinPlugin::getDescription() const {
    return "Recognises one major or minor chord (or none) per bar, with the beats, bars and bass notes it is based on, "
           "and chords per beat with confidence, key and refined downbeats. "
           "The whole input is analysed at the end; no progress or cancellation while it runs.";
}

Vamp::Plugin::ParameterList KalderinPlugin::getParameterDescriptors() const {
    ParameterDescriptor vocabulary;
    vocabulary.identifier = kVocabularyParameter;
    vocabulary.name = "Chord vocabulary";
    vocabulary.description = "Chords of the per-beat outputs: majmin (major, minor) or sevenths (also 7, maj7, min7)";
    // Only 0 and 1 are offered; setParameter takes any value from 0.5 upward as sevenths.
    vocabulary.minValue = 0;
    vocabulary.maxValue = 1;
    vocabulary.defaultValue = 0;
    vocabulary.isQuantized = true;
    vocabulary.quantizeStep = 1;
    vocabulary.valueNames = {"majmin", "sevenths"};
    return {vocabulary};
}

float KalderinPlugin::getParameter(std::string identifier) const {
    // An unknown identifier reads as 0.
    return identifier == kVocabularyParameter && sevenths_ ? 1.0f : 0.0f;
}

void KalderinPlugin::setParameter(std::string identifier, float value) {
    if (identifier == kVocabularyParameter) sevenths_ = value >= 0.5f;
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
    auto extendedChords = timedOutput("extended-chords", "Chords per beat",
                                      "Chord segments of the per-beat analysis with their duration, labelled C:maj, A:min7, "
                                      "G:7/3, ..., N for none",
                                      0);
    extendedChords.hasDuration = true;
    list.push_back(extendedChords);
    auto confidence = timedOutput("chord-confidence", "Chord confidence",
                                  "At each chord segment's start, how sure the per-beat analysis is of it (0 to 1)", 1);
    confidence.hasKnownExtents = true;
    confidence.minValue = 0;
    confidence.maxValue = 1;
    list.push_back(confidence);
    list.push_back(timedOutput("key", "Key", "The key of the piece, labelled C:maj, A:min, ...", 0));
    list.push_back(timedOutput("downbeats", "Downbeats", "Bar starts of the refined meter", 0));
    return list;
}

bool KalderinPlugin::initialise(size_t channels, size_t stepSize, size_t blockSize) {
    // Cleared first, so a failed second initialise also stops later process calls from storing
    // blocks.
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

// Only the stored audio is dropped; the channel count and block size from initialise stay.
void KalderinPlugin::reset() { blocks_.clear(); }

Vamp::Plugin::FeatureSet KalderinPlugin::process(const float* const* inputBuffers, Vamp::RealTime timestamp) {
    if (initialised_) {
        const auto rate = static_cast<unsigned>(std::lround(getInputSampleRate()));
        // The timestamp is turned back into a stream frame at the host rate, so each block is
        // placed by its time and not by the order of the calls.
        blocks_.add(inputBuffers, Vamp::RealTime::realTime2Frame(timestamp, rate));
    }
    // Nothing is reported while the audio streams in.
    return {};
}

Vamp::Plugin::FeatureSet KalderinPlugin::getRemainingFeatures() {
    FeatureSet features;
    if (!initialised_) return features;
    // Every feature time is shifted by this frame so that it matches the host's timeline.
    const int64_t origin = blocks_.firstFrame();
    auto audio = std::make_shared<kalderin::MemoryAudio>();
    audio->rate = static_cast<uint32_t>(std::lround(getInputSampleRate()));
    audio->channels = static_cast<uint16_t>(blocks_.channels());
    audio->samples = blocks_.takeFrames();
    // When nothing was stored, or only trailing zeros, there are no features.
    if (audio->samples.empty()) return features;

    FeatureCollector collector;
    // Keeps the bar stage's intermediates for the extended analysis and passes every event on.
    kalderin::extended::IntermediatesKeeper keeper(&collector);
    kalderin::AnalysisOutcome outcome;
    std::optional<kalderin::extended::ExtendedResult> extended;
    {
        // The lock covers both analyses; the registration gives the in-memory audio a name the
        // file pipeline can open, and it ends together with this block.
        std::lock_guard<std::mutex> lock(g_analysisMutex);
        kalderin::MemoryAudioRegistration registration(audio);
        try {
            outcome = kalderin::analyseFile(registration.name(), &keeper);
        } catch (const std::exception&) {
            // No beats, bars or chords: the analysis found nothing to show.
            return features;
        }
        // The per-beat analysis needs a successful open, a result and the intermediates the keeper
        // kept.
        if (outcome.openResult == 0 && outcome.result && keeper.kept) {
            kalderin::extended::ExtendedOptions options;
            options.vocabulary = sevenths_ ? kalderin::extended::Vocabulary::Sevenths : kalderin::extended::Vocabulary::MajMin;
            try {
                extended = kalderin::extended::analyseExtended(*keeper.kept, options);
            } catch (const std::exception&) {
                // The per-bar outputs still stand; the per-beat ones stay empty.
            }
        }
    }
    // A failed open or a missing result yields no outputs at all, not even beats or bass notes.
    if (outcome.openResult != 0 || !outcome.result) return features;
    const kalderin::NoteTrack& result = *outcome.result;
    const float rate = getInputSampleRate();
    // The input length in analysis-rate samples, rounded up: 44100 stereo frames (88200 samples)
    // at 44100 Hz give 22050. It keeps beats and bars within the audio that was actually given.
    const auto length = static_cast<int64_t>(std::ceil(static_cast<double>(audio->samples.size() / audio->channels) *
                                                       kAnalysisRate / audio->rate));

    // Chords are not cut by length; chordsPerBar stops only where the chord list ends.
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
        // A duration is a span, so the origin offset is not added to it.
        f.duration = Vamp::RealTime::fromSeconds(static_cast<double>(note.duration) / kAnalysisRate);
        f.values.push_back(static_cast<float>(note.midiPitch));
        features[kBassNotes].push_back(f);
    }
    if (extended) {
        for (const kalderin::extended::ExtendedChord& chord : extended->chords) {
            Feature f = featureAtSeconds(chord.start, origin, rate);
            f.hasDuration = true;
            // Per-beat chord times are in seconds, so the duration is simply their difference.
            f.duration = Vamp::RealTime::fromSeconds(chord.end - chord.start);
            f.label = chord.label;
            features[kExtendedChords].push_back(f);
            // The confidence feature shares the chord's start time but carries no duration.
            Feature c = featureAtSeconds(chord.start, origin, rate);
            c.values.push_back(static_cast<float>(chord.confidence));
            features[kChordConfidence].push_back(c);
        }
        if (!extended->key.empty()) {
            // The key is one feature placed at the first block's frame.
            Feature f = featureAtSeconds(0.0, origin, rate);
            f.label = extended->key;
            features[kKey].push_back(f);
        }
        for (double downbeat : extended->downbeats) features[kDownbeats].push_back(featureAtSeconds(downbeat, origin, rate));
    }
    return features;
}

}  // namespace kalderin_vamp
