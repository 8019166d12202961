// kalderin: command-line host for the chord-recognition engine.
#include <cstdio>
#include <cstring>

#include "processor/api/Kalderin.h"

static void usage(std::FILE* out) {
    std::fprintf(out,
                 "Usage: kalderin analyse FILE...\n"
                 "Recognises the chords of audio files and prints their chord sequence text.\n");
}

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        usage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    usage(stderr);
    return 2;
}
