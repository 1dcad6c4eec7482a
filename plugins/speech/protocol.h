// Protocol of the speech recognition with partial results service: channel and registrar names shared by both sides.
//
// Methods on kChannel:
//   "initialize" () → bool: the English model is installed, a microphone exists and opens, and the
//                   decoder is loaded (the first call loads it, about two seconds, off the UI thread).
//   "locales" () → list of locale ids the recogniser knows, in its order (["en-US"]).
//   "stop" () → null, once the run's final result has been sent and its stream ended; null at once
//               when no run is active.
// Events on kResultsChannel (listen arguments {"localeId": text}): one recognition run that reads the
//   microphone on the host side. Events {"words": the whole text so far, "final": bool}; a partial
//   result is sent when the text changes, the final one at "stop", then the stream ends. Errors:
//   "not-initialized", "busy" (another run holds the recogniser), and the microphone's "no-device",
//   "denied", "device-lost"; an error ends the run.
#pragma once

namespace plugins::speech {

inline constexpr const char* kRegistrarName = "SpeechPlugin";
inline constexpr const char* kChannel = "vornix/speech";
inline constexpr const char* kResultsChannel = "vornix/speech/results";

inline constexpr const char* kInitialize = "initialize";
inline constexpr const char* kLocales = "locales";
inline constexpr const char* kStop = "stop";

inline constexpr const char* kNotInitialized = "not-initialized";
inline constexpr const char* kBusy = "busy";

}  // namespace plugins::speech
