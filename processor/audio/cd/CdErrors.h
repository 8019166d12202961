// Error codes of the CD layer and the process-wide last error, with the status of
// the last failed request beside it.
#pragma once

#include <cstdint>

namespace kalderin::cd {

inline constexpr int kNoLayer = -1;             // no ASPI library and no drive found
inline constexpr int kNoSupportInfo = -2;       // the library lacks its support-info entry
inline constexpr int kNoSendCommand = -3;       // the library lacks its send-command entry
inline constexpr int kRequestFailed = -4;       // a SCSI request failed (status kept)
inline constexpr int kBufferTooSmall = -6;      // buffer smaller than sectors x 2352
inline constexpr int kBadSlot = -7;             // bad slot, or slot not in use
inline constexpr int kNoFreeSlot = -8;          // all 16 slots are in use
inline constexpr int kSharedObjectsFailed = -9; // shared table or named mutex cannot be had
inline constexpr int kNotCdRom = -10;           // the device is not a CD-ROM
inline constexpr int kMutexTimeout = -11;       // a mutex wait timed out
inline constexpr int kAlreadyOpen = -12;        // the device is already open in a slot
inline constexpr int kNoRequest = -13;          // no request given
inline constexpr int kMalformedRequest = -14;   // the request is malformed
inline constexpr int kNoAdapters = -16;         // no host adapters
inline constexpr int kNoCdRomDevice = -17;      // no CD-ROM device

// Records a failure; returns the code so callers can `return fail(...)`.
int setLastError(int code, uint8_t aspiStatus = 0);
void clearLastError();
int lastError();
uint8_t lastAspiStatus();

}  // namespace kalderin::cd
