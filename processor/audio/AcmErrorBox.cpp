/*
 * Defaults the message-box hook to the system's MessageBoxA.
 */
#include "audio/AcmErrorBox.h"

namespace kalderin {

AcmMessageBoxFunction acmMessageBox = MessageBoxA;

}  // namespace kalderin
