// Protocol of the microphone recording as 16-bit PCM service: channel and registrar names shared by both sides.
//
// Methods on kChannel:
//   "hasPermission" () → bool: an input device exists and opens.
//   "permissionState" () → "granted" | "no-device" | "denied". There is no permission question on this
//                          platform: a refusal (a sound server that will not let us record) shows as a
//                          device that exists but does not open.
// Events on kPcmChannel (listen arguments {"sampleRate": 16000, "channels": 1}, the only format served):
//   each event is one chunk of 16-bit signed little-endian PCM (bytes) of the size the device delivers;
//   errors: "no-device", "denied", "device-lost" (the device went away while recording),
//   "invalid-argument". Cancelling the listen releases the device.
#pragma once

namespace plugins::microphone {

inline constexpr const char* kRegistrarName = "MicrophonePlugin";
inline constexpr const char* kChannel = "vornix/microphone";
inline constexpr const char* kPcmChannel = "vornix/microphone/pcm";

inline constexpr const char* kHasPermission = "hasPermission";
inline constexpr const char* kPermissionState = "permissionState";

inline constexpr const char* kGranted = "granted";
inline constexpr const char* kNoDevice = "no-device";
inline constexpr const char* kDenied = "denied";
inline constexpr const char* kDeviceLost = "device-lost";

inline constexpr int kSampleRate = 16000;
inline constexpr int kChannels = 1;

}  // namespace plugins::microphone
