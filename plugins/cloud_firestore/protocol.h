// Protocol of the the document database service: channel and registrar names shared by both sides.
#pragma once

namespace plugins::cloud_firestore {

inline constexpr const char* kRegistrarName = "CloudFirestorePlugin";
inline constexpr const char* kChannel = "vornix/cloud_firestore";

}  // namespace plugins::cloud_firestore
