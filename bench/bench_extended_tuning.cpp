// Measures the extended chord analysis under several parameter settings in one run: the
// pipeline runs once per file, then the extended analysis once per setting, writing the
// JSON that scripts/chord-eval/score.py scores.
//
// usage: bench_extended_tuning --out DIR [--set "name=value,name=value"]... FILE.wav...
// names: templateWeight seventhWeight noChordCosine silentFraction keySharpness
//        selfTransition seventhThreshold majorSeventhThreshold bassDominance meterChangeShare
//        compoundRatio barPhaseFromChanges bassWeight keyWeight silentRun majMinFromSevenths
//        halfBeatOffbeatRatio tripleAccentShare barsWithChordsOnly fadingBeatRatio barStartSelfTransition
//        seventhBeatShare twelfthShare
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "api/Engine.h"
#include "extended/ExtendedAnalysis.h"
#include "extended/ExtendedFileAnalysis.h"
#include "extended/ExtendedText.h"
#include "pipeline/AnalyseFile.h"

namespace {

using namespace kalderin::extended;

// Name lookup into the fields of p; an unknown name returns false and leaves p unchanged.
bool apply(DecoderParameters& p, const std::string& name, double v) {
    std::map<std::string, double*> fields{
        {"templateWeight", &p.templateWeight},     {"seventhWeight", &p.seventhWeight},
        {"noChordCosine", &p.noChordCosine},       {"silentFraction", &p.silentFraction},
        {"keySharpness", &p.keySharpness},         {"selfTransition", &p.selfTransition},
        {"seventhThreshold", &p.seventhThreshold}, {"bassDominance", &p.bassDominance},
        {"meterChangeShare", &p.meterChangeShare}, {"silentRun", &p.silentRun},
        {"bassWeight", &p.bassWeight}, {"keyWeight", &p.keyWeight},
        {"majMinFromSevenths", &p.majMinFromSevenths}, {"compoundRatio", &p.compoundRatio},
        {"majorSeventhThreshold", &p.majorSeventhThreshold}, {"barPhaseFromChanges", &p.barPhaseFromChanges},
        {"halfBeatOffbeatRatio", &p.halfBeatOffbeatRatio}, {"tripleAccentShare", &p.tripleAccentShare},
        {"barsWithChordsOnly", &p.barsWithChordsOnly}, {"fadingBeatRatio", &p.fadingBeatRatio},
        {"barStartSelfTransition", &p.barStartSelfTransition}, {"seventhBeatShare", &p.seventhBeatShare},
        {"twelfthShare", &p.twelfthShare}};
    auto it = fields.find(name);
    if (it == fields.end()) return false;
    *it->second = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out;
    std::vector<std::string> sets, files;
    // Anything that is not --out or --set with a value is taken as an input file, unknown flags
    // included.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--out" && i + 1 < argc) out = argv[++i];
        else if (a == "--set" && i + 1 < argc) sets.push_back(argv[++i]);
        else files.push_back(a);
    }
    if (out.empty() || files.empty()) {
        std::fprintf(stderr, "usage: bench_extended_tuning --out DIR [--set \"name=v,...\"]... FILE...\n");
        return 2;
    }
    // With no --set, one empty setting runs with default parameters as set0.
    if (sets.empty()) sets.push_back("");
    for (const std::string& file : files) {
        IntermediatesKeeper keeper;
        // The pipeline runs once per file; a file that lends no intermediates is skipped without
        // output or error.
        kalderin::analyseFile(kalderin::analysisKey(file), &keeper);
        if (!keeper.kept) continue;
        std::string stem = std::filesystem::path(file).stem().string();
        for (size_t s = 0; s < sets.size(); ++s) {
            DecoderParameters p;
            // Items are split on commas as name=value; an empty setting has no items, while
            // "a=1,,b=2" yields an empty item with no '=', which is rejected.
            std::stringstream items(sets[s]);
            std::string item;
            while (std::getline(items, item, ',')) {
                auto eq = item.find('=');
                // A value atof cannot parse becomes 0 rather than an error; a bad item stops the
                // whole run with 2, even after earlier files were written.
                if (eq == std::string::npos || !apply(p, item.substr(0, eq), std::atof(item.c_str() + eq + 1))) {
                    std::fprintf(stderr, "bad setting '%s'\n", item.c_str());
                    return 2;
                }
            }
            // The directory follows the setting's index, so set0 gathers every file's output under
            // the first setting.
            std::string dir = out + "/set" + std::to_string(s);
            std::filesystem::create_directories(dir);
            for (Vocabulary v : {Vocabulary::MajMin, Vocabulary::Sevenths}) {
                ExtendedOptions options;
                options.vocabulary = v;
                options.parameters = p;
                // Named by the input's stem and the vocabulary; two inputs with the same stem
                // write the same names, the later replacing the earlier.
                std::ofstream(dir + "/" + stem + (v == Vocabulary::MajMin ? ".majmin.json" : ".sevenths.json"))
                    << resultJson(analyseExtended(*keeper.kept, options)) << "\n";
            }
        }
    }
    // Maps each setN directory to its raw setting string, empty for the defaults.
    std::ofstream list(out + "/sets.txt");
    for (size_t s = 0; s < sets.size(); ++s) list << "set" << s << " " << sets[s] << "\n";
    return 0;
}
