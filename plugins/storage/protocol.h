// Protocol of the cloud storage of files service: channel and registrar names shared by both sides.
#pragma once

namespace plugins::storage {

inline constexpr const char* kRegistrarName = "StoragePlugin";
inline constexpr const char* kChannel = "vornix/storage";

}  // namespace plugins::storage
