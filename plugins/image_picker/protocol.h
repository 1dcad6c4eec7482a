// Protocol of picture file selection.
//
//   pickImage       {source: "gallery" | "camera", maxWidth?, maxHeight?, quality?} -> path, or null when cancelled
//   pickMultiImage  {maxWidth?, maxHeight?, quality?}                              -> list of paths, or null
//   hasCamera       null                                                           -> bool: a camera can take a photo
// maxWidth/maxHeight bound the picture (its aspect ratio kept); a picture larger than the bound, or
// one given a quality (0..100), comes back as a scaled copy in a temporary folder under its own
// file name. A picture within the bound and without a quality comes back as the user's file.
// The camera source shows the camera's picture live until the user takes the photo or cancels.
// Errors: "camera-unavailable" (no camera, or the camera failed), "invalid-argument", "invalid-image".
#pragma once

#include <QLatin1String>

namespace plugins::image_picker {

inline constexpr const char* kRegistrarName = "ImagePickerPlugin";
inline constexpr const char* kChannel = "vornix/image_picker";

inline constexpr QLatin1String kPickImage{"pickImage"};
inline constexpr QLatin1String kPickMultiImage{"pickMultiImage"};
inline constexpr QLatin1String kHasCamera{"hasCamera"};

inline constexpr QLatin1String kSourceArg{"source"};
inline constexpr QLatin1String kGallery{"gallery"};
inline constexpr QLatin1String kCamera{"camera"};
inline constexpr QLatin1String kMaxWidthArg{"maxWidth"};
inline constexpr QLatin1String kMaxHeightArg{"maxHeight"};
inline constexpr QLatin1String kQualityArg{"quality"};

inline constexpr QLatin1String kCameraUnavailable{"camera-unavailable"};
inline constexpr QLatin1String kInvalidArgument{"invalid-argument"};
inline constexpr QLatin1String kInvalidImage{"invalid-image"};

}  // namespace plugins::image_picker
