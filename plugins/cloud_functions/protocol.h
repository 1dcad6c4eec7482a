// Protocol of the backend functions service: channel and registrar names shared by both sides.
//
// "call" {name, data} → the function's result (plain values; timestamps as ISO-8601 texts).
// "stream" {name, data} → {streamId}; the call runs when the App listens on
//   kStreamChannelPrefix + streamId, which then carries {type: "chunk", data: text} events (the last
//   chunk "COMPLETED_STREAMING"), one {type: "result", data} event and the end; a failure is an error
//   event (with the function's code) and the end.
// Errors use the callable codes: invalid-argument, unauthenticated, permission-denied, not-found,
// failed-precondition, unavailable, deadline-exceeded (client-side time-out), internal.
#pragma once

namespace plugins::cloud_functions {

inline constexpr const char* kRegistrarName = "CloudFunctionsPlugin";
inline constexpr const char* kChannel = "vornix/cloud_functions";
inline constexpr const char* kStreamChannelPrefix = "vornix/cloud_functions/stream/";

}  // namespace plugins::cloud_functions
