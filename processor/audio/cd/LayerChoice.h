// Which request layer the CD layer uses: the own layer when the system can pass
// commands through and a drive was found, else the system's ASPI library.
#pragma once

#include <functional>
#include <memory>

#include "platform/CdDrives.h"

namespace kalderin::cd {

enum class LayerKind { None, Own, System };

struct LayerChoice {
    LayerKind kind = LayerKind::None;
    int error = 0;  // when kind is None: -1, -2 or -3
    std::unique_ptr<platform::cd::AspiLibrary> library;  // when kind is System
};

// `ownLayerHasDrives` runs the pass-through drive scan (the caller keeps its result,
// so the scan runs at most once per process) and says whether it found a drive.
// `loadLibrary` loads the system's library, null when there is none.
LayerChoice chooseLayer(bool hasPassThrough, const std::function<bool()>& ownLayerHasDrives,
                        const std::function<std::unique_ptr<platform::cd::AspiLibrary>()>& loadLibrary);

}  // namespace kalderin::cd
