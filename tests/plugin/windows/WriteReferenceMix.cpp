// Runs the scripted session through the portable core with its built-in recordings and
// writes the reference that the Windows host compares the DLL against.
#include <cstdio>
#include <memory>

#include "plugin/BuiltinInstruments.h"
#include "plugin/HostLink.h"
#include "plugin/MessageHandler.h"
#include "plugin/ModifySamples.h"
#include "plugin/WatchProcedure.h"
#include "tests/plugin/windows/MixSession.h"
#include "tests/plugin/windows/ReferenceMix.h"

namespace {

using namespace vantor;

// The core driven directly, the scripted player answering its queries.
class CoreDriver final : public mixcheck::PluginDriver, public HostLink {
public:
    // state_ is built by its member initializer before this body runs, so the built-in instruments
    // are loaded into a live state before any message reaches the core.
    explicit CoreDriver(mixcheck::ScriptedPlayer& player) : player_(player) { loadBuiltinInstruments(*state_); }

    // Each host entry point forwards to the core with *this as the HostLink, so the core's
    // callbacks come back into this object during the same call.
    void copyData(uint32_t code, const void* data, uint32_t size) override {
        handleCopyData(*state_, *this, code, data, size);
    }
    void toMainWindow(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        watchMessage(*state_, *this, message, wParam, lParam);
    }
    void modifySamples(void* samples, int32_t frames, int32_t bits, int32_t channels, int32_t rate) override {
        vantor::modifySamples(*state_, *this, samples, frames, bits, channels, rate);
    }
    // Player queries are answered by the scripted player, which decides both the value and whether
    // the query succeeds.
    bool queryWinamp(int32_t id, int64_t& answer) override { return player_.answer(id, answer); }
    // Trace text is dropped, so it cannot affect the reference bytes.
    void trace(std::string_view) override {}

private:
    std::unique_ptr<PluginState> state_ = std::make_unique<PluginState>();
    mixcheck::ScriptedPlayer& player_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vantor_reference_mix OUTPUT_FILE\n");
        return 2;
    }
    mixcheck::ReferenceMix reference;
    // Each built-in patch's raw bytes are copied into the slot with the same index; kPatchCount
    // must not exceed the three slots of recordings.
    for (int patch = 0; patch < kPatchCount; ++patch) {
        const RawRecording raw = builtinRecording(patch);
        reference.recordings[static_cast<size_t>(patch)].assign(raw.bytes, raw.bytes + raw.size);
    }
    mixcheck::ScriptedPlayer player;
    CoreDriver core(player);
    // The mix bytes come from the same scripted session that the Windows host replays against the
    // DLL.
    reference.mix = mixcheck::runMixSession(core, player);
    // Exit status 2 means wrong usage, 1 means the file could not be written, 0 means success.
    if (!mixcheck::writeReferenceMix(argv[1], reference)) {
        std::fprintf(stderr, "vantor_reference_mix: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
