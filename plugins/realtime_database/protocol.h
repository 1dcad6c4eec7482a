// Protocol of the realtime database service: channel and registrar names shared by both sides.
//
// Methods on kChannel, each with {path, value?}:
//   "set" (null value removes), "update" (value: map of children), "remove", "get" → the value,
//   "onDisconnectSet", "onDisconnectUpdate", "onDisconnectRemove", "onDisconnectCancel".
// A map {".sv": "timestamp"} anywhere in a value is replaced by the server's time (ms since epoch)
// when the write is applied. Writes are allowed to a signed-in user under status/{uid} only; reads
// under status/. Errors: permission-denied, invalid-argument.
//
// kConnectedChannel is an event channel: `true` when listened to, and again each time the program's
// connection to the database opens anew (a server's, after it was lost), when the on-disconnect
// writes made before are gone with the old connection.
#pragma once

namespace plugins::realtime_database {

inline constexpr const char* kRegistrarName = "RealtimeDatabasePlugin";
inline constexpr const char* kChannel = "vornix/realtime_database";
inline constexpr const char* kConnectedChannel = "vornix/realtime_database/connected";

}  // namespace plugins::realtime_database
