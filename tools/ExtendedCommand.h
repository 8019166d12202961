// `kalderin --extended`: chords per beat with sevenths, confidence, key and refined
// meter, as JSON, lab lines or a MIDI file. Runs the analysis in this process (it needs
// the pipeline's intermediate results, which the library's exports do not give out).
#pragma once

#include <string>
#include <vector>

// `args` are the command-line arguments without the program name and without "--extended".
int runExtendedCommand(const std::vector<std::string>& args);
