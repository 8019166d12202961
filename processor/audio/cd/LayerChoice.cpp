/*
 * Decides the request layer. The pass-through drives come first, then the system ASPI library if
 * it has both entries, then a pass-through scan if none was tried yet. Otherwise the choice fails
 * with kNoLayer.
 */
#include "audio/cd/LayerChoice.h"

#include "audio/cd/CdErrors.h"

namespace kalderin::cd {

LayerChoice chooseLayer(bool hasPassThrough, const std::function<bool()>& ownLayerHasDrives,
                        const std::function<std::unique_ptr<platform::cd::AspiLibrary>()>& loadLibrary) {
    LayerChoice choice;
    bool scanned = false;
    if (hasPassThrough) {
        scanned = true;
        if (ownLayerHasDrives()) {
            choice.kind = LayerKind::Own;
            return choice;
        }
    }
    if (auto library = loadLibrary()) {
        if (!library->supportInfo()) {
            choice.error = kNoSupportInfo;
        } else if (!library->sendCommand()) {
            choice.error = kNoSendCommand;
        } else {
            choice.kind = LayerKind::System;
            choice.library = std::move(library);
        }
        // A library that loads but lacks an entry ends the choice with its error; the own layer is
        // not tried afterwards.
        return choice;
    }
    if (!scanned && ownLayerHasDrives()) {
        choice.kind = LayerKind::Own;
        return choice;
    }
    choice.error = kNoLayer;
    return choice;
}

}  // namespace kalderin::cd
