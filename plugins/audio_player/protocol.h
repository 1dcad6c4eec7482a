// Protocol of the audio playback of buffers and URLs service: channel and registrar names shared by both sides.
//
// Players are named by the caller ("playerId", any text); a player is made on first use and kept.
// Methods on kChannel (arguments a map with "playerId"):
//   "create" {playerId} → null: makes the player (and its events channel) before anyone listens
//   "playBytes" {playerId, bytes: a PCM WAV file} → null once playing has started
//   "playUrl"   {playerId, url: http(s)} → null once playing has started
//   "pause", "resume", "stop" {playerId} → null (nothing to do is no error)
//   errors: "no-output" (no audio output device), "invalid-argument" (not a PCM WAV, a bad URL),
//           "load-failed" (the URL could not be fetched), "playback-failed"
// Events on kEventsChannelPrefix + playerId: {"state": "playing" | "paused" | "stopped" | "completed"};
//   an error event ("playback-failed", "no-output") when a clip fails while playing.
#pragma once

namespace plugins::audio_player {

inline constexpr const char* kRegistrarName = "AudioPlayerPlugin";
inline constexpr const char* kChannel = "vornix/audio_player";
inline constexpr const char* kEventsChannelPrefix = "vornix/audio_player/events/";

inline constexpr const char* kCreate = "create";
inline constexpr const char* kPlayBytes = "playBytes";
inline constexpr const char* kPlayUrl = "playUrl";
inline constexpr const char* kPause = "pause";
inline constexpr const char* kResume = "resume";
inline constexpr const char* kStop = "stop";

inline constexpr const char* kNoOutput = "no-output";
inline constexpr const char* kLoadFailed = "load-failed";
inline constexpr const char* kPlaybackFailed = "playback-failed";

}  // namespace plugins::audio_player
