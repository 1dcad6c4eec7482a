// Protocol of the saving pictures and videos to the Photos library service: channel and registrar names shared by both sides.
#pragma once

namespace plugins::photos {

inline constexpr const char* kRegistrarName = "PhotosPlugin";
inline constexpr const char* kChannel = "vornix/photos";

}  // namespace plugins::photos
