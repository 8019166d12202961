// How an AudioFile failure text becomes a WaveSource open result
// (1 cannot open / no memory, 2 bad file, 3 unsupported).
#pragma once

#include <string>

namespace kalderin {

int openResultForFailure(const std::string& text);

}  // namespace kalderin
