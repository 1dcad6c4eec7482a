// Protocol of the picture file selection service: channel and registrar names shared by both sides.
#pragma once

namespace plugins::image_picker {

inline constexpr const char* kRegistrarName = "ImagePickerPlugin";
inline constexpr const char* kChannel = "vornix/image_picker";

}  // namespace plugins::image_picker
