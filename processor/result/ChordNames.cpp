/*
 * Names 48 chord codes from a table built once on first use. The table is indexed from C while
 * codes count roots from A#, and chordName bridges the two with a shift of 22 semitones.
 */
#include "result/ChordNames.h"

#include <array>

namespace kalderin {

namespace {

// Indexed by 12 * type + pitch class counted from C.
const std::array<std::string, 48>& nameTable() {
    static const std::array<std::string, 48> table = [] {
        static const char* roots[12] = {"c", "c#", "d", "d#", "e", "f", "f#", "g", "g#", "a", "a#", "b"};
        std::array<std::string, 48> t;
        for (int type = 0; type < 4; ++type) {
            for (int r = 0; r < 12; ++r) {
                std::string name = roots[r];
                // Types 1 and 3 are capitalised and types 2 and 3 gain a 7, giving for example c,
                // C, c7 and C7.
                if (type == 1 || type == 3) name[0] = static_cast<char>(name[0] - 'a' + 'A');
                if (type >= 2) name += '7';
                t[static_cast<size_t>(type * 12 + r)] = name;
            }
        }
        return t;
    }();
    return table;
}

}  // namespace

int transposeChord(int code, int shift) {
    if (code < 0) return code;
    int r = code % 12 + shift;
    while (r < 0) r += 12;
    return r % 12 + 12 * (code / 12);
}

const std::string& chordName(int code) {
    static const std::string empty;
    if (code < 0 || code >= 48) return empty;
    // Code 14 (type 1, root 2): 2 + 22 = 24, 24 % 12 = 0, so the table index is 12, which holds C.
    return nameTable()[static_cast<size_t>(transposeChord(code, 22))];
}

int chordCodeOf(const std::string& name) {
    for (int i = 0; i < 48; ++i)
        if (chordName(i) == name) return i;
    return -1;
}

}  // namespace kalderin
