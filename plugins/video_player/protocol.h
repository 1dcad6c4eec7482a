// Protocol of the video playback service: channel and registrar names shared by both sides.
//
// Players are named by the caller ("playerId", any text). Methods on kChannel (arguments a map with "playerId"):
//   "create" {playerId, source: an http(s) address or a local file path}
//       → {duration (ms), width, height} once the clip is loaded; its events channel exists as soon as
//         the call is made, so the caller may listen right after it. Errors: "invalid-argument",
//         "init-failed" (the clip cannot be opened or decoded; the message says why).
//   "play", "pause" {playerId} → null
//   "seekTo" {playerId, position (ms)} → null
//   "setVolume" {playerId, volume: 0..1} → null
//   "setLooping" {playerId, looping: bool} → null: start again at the end instead of stopping
//   "setFrameSize" {playerId, width, height} → null: frames are sent scaled to fit this box (pixels)
//   "dispose" {playerId} → null: the player and its events channel are gone
// Events on kEventsChannelPrefix + playerId, maps with "event":
//   "frame"     {textureId, width, height}: a new picture in the player's texture on the engine
//               boundary (the App leases the texture's newest picture and reads it in place; the
//               pixels never travel in the event)
//   "progress"  {position, duration, buffered} (ms)
//   "state"     {playing: bool}
//   "completed" {} the end was reached (never while looping)
//   an error event "playback-failed" when a clip fails while playing.
#pragma once

namespace plugins::video_player {

inline constexpr const char* kRegistrarName = "VideoPlayerPlugin";
inline constexpr const char* kChannel = "vornix/video_player";
inline constexpr const char* kEventsChannelPrefix = "vornix/video_player/events/";

inline constexpr const char* kCreate = "create";
inline constexpr const char* kPlay = "play";
inline constexpr const char* kPause = "pause";
inline constexpr const char* kSeekTo = "seekTo";
inline constexpr const char* kSetVolume = "setVolume";
inline constexpr const char* kSetLooping = "setLooping";
inline constexpr const char* kSetFrameSize = "setFrameSize";
inline constexpr const char* kDispose = "dispose";

inline constexpr const char* kInitFailed = "init-failed";
inline constexpr const char* kPlaybackFailed = "playback-failed";

}  // namespace plugins::video_player
