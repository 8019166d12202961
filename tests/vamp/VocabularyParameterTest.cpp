// The plug-in's "vocabulary" parameter, set through the SDK's host loader (the
// command-line host cannot set parameters): with "sevenths" the per-beat chords are
// those of "kalderin --extended --vocabulary sevenths".
#include <gtest/gtest.h>
#include <vamp-hostsdk/PluginLoader.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestFiles.h"
#include "tests/support/posix/CommandOutput.h"
#include "tools/DemoPiece.h"

namespace {

std::string toolLab(const std::string& arguments) {
    return testsupport::runCommand(testsupport::toolCommand("--extended --format lab " + arguments) + " 2>/dev/null")
        .output;
}

std::vector<std::string> labLabels(const std::string& lab) {
    std::vector<std::string> labels;
    std::istringstream in(lab);
    double start, end;
    for (std::string label; in >> start >> end >> label;) labels.push_back(label);
    return labels;
}

// Runs the plug-in on the piece one frame per block, as a host reading the WAVE file would
// (16-bit samples as x/32768), and returns the labels of `output`.
std::vector<std::string> pluginLabels(const tool::Piece& piece, float vocabulary, const std::string& output) {
    setenv("VAMP_PATH", KALDERIN_VAMP_DIR, 1);
    Vamp::HostExt::PluginLoader* loader = Vamp::HostExt::PluginLoader::getInstance();
    std::unique_ptr<Vamp::Plugin> plugin(
        loader->loadPlugin(loader->composePluginKey("kalderin", "kalderin"), static_cast<float>(piece.rate), 0));
    if (!plugin) return {"(not loaded)"};
    plugin->setParameter("vocabulary", vocabulary);
    if (!plugin->initialise(static_cast<size_t>(piece.channels), 1, 1)) return {"(not initialised)"};
    int index = -1;
    const Vamp::Plugin::OutputList outputs = plugin->getOutputDescriptors();
    for (size_t i = 0; i < outputs.size(); ++i)
        if (outputs[i].identifier == output) index = static_cast<int>(i);
    if (index < 0) return {"(no output)"};

    std::vector<float> frame(static_cast<size_t>(piece.channels));
    std::vector<const float*> channels(frame.size());
    for (size_t c = 0; c < frame.size(); ++c) channels[c] = &frame[c];
    const size_t frames = piece.samples.size() / frame.size();
    for (size_t i = 0; i < frames; ++i) {
        for (size_t c = 0; c < frame.size(); ++c) frame[c] = piece.samples[i * frame.size() + c] / 32768.0f;
        plugin->process(channels.data(), Vamp::RealTime::frame2RealTime(static_cast<long>(i), static_cast<unsigned>(piece.rate)));
    }
    std::vector<std::string> labels;
    for (const Vamp::Plugin::Feature& f : plugin->getRemainingFeatures()[index]) labels.push_back(f.label);
    return labels;
}

TEST(VocabularyParameter, SelectsTheToolsVocabulary) {
    testsupport::ScratchDir dir;
    // Two pieces on the same beat, summed, so that sevenths sound: C with E minor is
    // C major seventh, A minor with C is A minor seventh, G with D minor holds G's seventh.
    tool::PieceSpec spec;
    spec.rate = 22050;
    spec.channels = 1;
    spec.chords = {"C", "a", "F", "G", "C", "a", "F", "G"};
    tool::Piece piece = tool::synthesisePiece(spec);
    spec.chords = {"e", "C", "a", "d", "e", "C", "a", "d"};
    const tool::Piece upper = tool::synthesisePiece(spec);
    ASSERT_EQ(upper.samples.size(), piece.samples.size());
    for (size_t i = 0; i < piece.samples.size(); ++i)
        piece.samples[i] = static_cast<int16_t>((piece.samples[i] + upper.samples[i]) / 2);
    const std::string path = dir.file("piece.wav");
    ASSERT_TRUE(tool::writeWavFile(path, piece.samples, piece.rate, piece.channels));

    const auto majmin = labLabels(toolLab("'" + path + "'"));
    const auto sevenths = labLabels(toolLab("--vocabulary sevenths '" + path + "'"));
    ASSERT_FALSE(majmin.empty());
    // The piece must tell the two vocabularies apart for the parameter to show.
    ASSERT_NE(majmin, sevenths);
    EXPECT_EQ(pluginLabels(piece, 0, "extended-chords"), majmin);
    EXPECT_EQ(pluginLabels(piece, 1, "extended-chords"), sevenths);
}

}  // namespace
