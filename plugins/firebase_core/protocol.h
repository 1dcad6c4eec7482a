// Protocol of the backend set-up and deployment options service: channel and registrar names shared by both sides.
//
// Methods on kChannel:
//   "initializeApp" () → {"name": "[DEFAULT]", "options": {appId, messagingSenderId, projectId, databaseURL,
//                         storageBucket, iosBundleId, backend, notebookHost}}  (never an API key)
//   errors: "invalid-argument" (malformed settings file), "unavailable" (a backend this build lacks)
//   "liveEndpoint" () → {"url": the ws(s) address of the live-voice endpoint, with whatever access it
//                       needs in its query; a secret for this run, never to be logged}
//   errors: "unavailable" (the endpoint cannot be started)
#pragma once

namespace plugins::firebase_core {

inline constexpr const char* kRegistrarName = "FirebaseCorePlugin";
inline constexpr const char* kChannel = "vornix/firebase_core";

inline constexpr const char* kInitializeApp = "initializeApp";
inline constexpr const char* kLiveEndpoint = "liveEndpoint";
inline constexpr const char* kDefaultAppName = "[DEFAULT]";

}  // namespace plugins::firebase_core
