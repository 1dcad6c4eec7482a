// Protocol of the realtime database service: channel and registrar names shared by both sides.
//
// Methods on kChannel, each with {path, value?}:
//   "set" (null value removes), "update" (value: map of children), "remove", "get" → the value,
//   "onDisconnectSet", "onDisconnectUpdate", "onDisconnectRemove", "onDisconnectCancel".
// A map {".sv": "timestamp"} anywhere in a value is replaced by the server's time (ms since epoch)
// when the write is applied. Writes are allowed to a signed-in user under status/{uid} only; reads
// under status/. Errors: permission-denied, invalid-argument.
#pragma once

namespace plugins::realtime_database {

inline constexpr const char* kRegistrarName = "RealtimeDatabasePlugin";
inline constexpr const char* kChannel = "vornix/realtime_database";

}  // namespace plugins::realtime_database
