// The failure texts of the audio input layer (kept in AudioFile, mapped to open results).
#pragma once

namespace kalderin::audio_error {

// Set when identify is called again without close in between.
inline constexpr const char* kAlreadyIdentified = "File is already identified.";
// Set when set_output_format runs before a successful identify.
inline constexpr const char* kNotIdentified = "File is not identified.";
inline constexpr const char* kInvalidRate = "Invalid samples per second.";
inline constexpr const char* kInvalidChannels = "Invalid channel count.";
inline constexpr const char* kInvalidBits = "Invalid bits per sample.";
inline constexpr const char* kOpenFailed = "Attempt to open file failed.";
// Also reported for an empty reader failure text, an unbuilt chain and caught allocation failures.
inline constexpr const char* kNoMemory = "No memory.";
inline constexpr const char* kUnknownExtension = "Unknown audio file extension.";
inline constexpr const char* kBadFile = "Bad audio file.";
inline constexpr const char* kUnsupported = "Unsupported audio file format.";
// Reported when a CD reference identified but its track was never located.
inline constexpr const char* kCdDriveFailed = "Attempt to open CD drive failed.";

}  // namespace kalderin::audio_error
