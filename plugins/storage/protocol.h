// Protocol of the cloud storage of files service: channel and registrar names shared by both sides.
//
// Methods on kChannel (paths are object paths such as "users/{uid}/avatar.png"):
//   "putFile" {path, filePath, metadata?: {contentType?, customMetadata?}} → {taskId}
//   "putData" {path, data (bytes), metadata?}                               → {taskId}
//   "startUpload" {path, totalBytes, metadata?}                             → {taskId}
//   "uploadPiece" {taskId, data (bytes)} → snapshot: the next piece of a started upload, sent by a
//                 program whose files the backend cannot read (a server's); the object appears when
//                 totalBytes are in. A server refuses "putFile": it trusts no path of the program's.
//   "pauseTask" / "resumeTask" / "cancelTask" {taskId}                      → bool (whether it changed)
//   "getDownloadURL" {path} → text;  "getMetadata" {path} → metadata;  "delete" {path}
//   "listAll" {path} → {items: [object paths directly in the folder], prefixes: [sub-folder paths]}
//   "downloadURLPrefix" () → text: what every download URL of this storage's bucket starts with
//                            (scheme, host, port and the bucket's object path, ending in "/o/")
// An upload reports on its own event channel kTaskChannelPrefix + taskId: snapshots
//   {state: "running"|"paused"|"success", bytesTransferred, totalBytes, metadata? (on success)}
// starting with the current one, then an end after "success", or an error ("canceled", "unknown", …)
// and an end. Metadata: {bucket, fullPath, name, size, contentType, timeCreated, updated (ms),
// customMetadata}. Errors: invalid-argument (bad path: empty segment, "..", absolute …),
// unauthenticated, unauthorized, object-not-found, canceled, unknown.
#pragma once

namespace plugins::storage {

inline constexpr const char* kRegistrarName = "StoragePlugin";
inline constexpr const char* kChannel = "vornix/storage";
inline constexpr const char* kTaskChannelPrefix = "vornix/storage/task/";

}  // namespace plugins::storage
