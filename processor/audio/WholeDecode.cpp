// AudioFile::decodeWhole: every rate the analysis reads, from one pass over the
// decoded PCM.
#include <algorithm>
#include <new>

#include "audio/AudioFile.h"
#include "audio/RawTee.h"
#include "audio/chain/ConversionChain.h"

namespace kalderin {

namespace {
// Output frames of the longest chain per block.
constexpr int64_t kBlockFrames = 8192;

// Reads frames [from, to) of one chain into its samples; false when the chain ends early.
bool readInto(ChainSink& chain, std::vector<int16_t>& samples, int64_t from, int64_t to) {
    while (from < to) {
        const auto n = static_cast<int32_t>(std::min<int64_t>(to - from, kBlockFrames));
        const int32_t got = chain.read(reinterpret_cast<uint8_t*>(samples.data() + from), n);
        if (got != n) return false;
        from += n;
    }
    return true;
}
}  // namespace

bool AudioFile::decodeWhole(const std::vector<uint32_t>& rates, std::vector<std::vector<int16_t>>& out,
                            const std::function<void()>& afterBlock) {
    out.clear();
    if (!opened_ || rates.empty()) return false;
    // The raw reader moves on under the file's own chain: whatever happens here, that
    // chain starts again from the first frame, as right after opening.
    struct Restart {
        AudioFile& file;
        ~Restart() {
            file.position_ = 0;
            file.lastSeekOk_ = file.chain_->seek(0);
        }
    } restart{*this};

    bool complete = false;
    try {
        RawTee tee(*raw_, static_cast<int>(rates.size()));
        std::vector<std::unique_ptr<ChainSink>> chains;
        std::vector<int64_t> lengths;
        for (size_t i = 0; i < rates.size(); ++i) {
            chains.push_back(build_chain(tee.branch(static_cast<int>(i)), source_.rate, source_.channels,
                                         source_.bits, rates[i], 1, 16));
            if (!chains.back()) return false;
            lengths.push_back(std::max<int64_t>(chains.back()->length(), 0));
        }
        out.resize(rates.size());
        for (size_t i = 0; i < rates.size(); ++i) out[i].resize(static_cast<size_t>(lengths[i]));

        // The longest chain leads block by block; the others follow to the same point of
        // the file, so the tee holds only about a block of the source between them.
        const size_t lead = static_cast<size_t>(std::max_element(lengths.begin(), lengths.end()) - lengths.begin());
        std::vector<int64_t> done(rates.size(), 0);
        complete = true;
        while (complete && done[lead] < lengths[lead]) {
            const int64_t next = std::min(done[lead] + kBlockFrames, lengths[lead]);
            for (size_t i = 0; i < rates.size() && complete; ++i) {
                const int64_t target = i == lead ? next : next == lengths[lead] ? lengths[i] : next * lengths[i] / lengths[lead];
                complete = readInto(*chains[i], out[i], done[i], target);
                done[i] = target;
            }
            if (afterBlock) afterBlock();
        }
        if (lengths[lead] == 0)
            for (size_t i = 0; i < rates.size() && complete; ++i) complete = readInto(*chains[i], out[i], 0, lengths[i]);
    } catch (const std::bad_alloc&) {
        complete = false;
    }
    if (!complete) {
        out.clear();
        out.shrink_to_fit();
    }
    return complete;
}

}  // namespace kalderin
