// Protocol of the Photos library: pictures and videos saved into an album folder under the user's
// XDG Pictures folder.
//
//   checkAccess    null                    -> bool: the album can be written
//   requestAccess  null                    -> bool: the same answer (nobody is asked on this platform)
//   saveImage      {bytes, name, album?}   -> string: the saved file's path
//   saveVideo      {path, name?, album?}   -> string: the saved copy's path (name defaults to the file's)
// The name is made safe (no separators, no "..", no control characters, never empty) and an existing
// file is never replaced: " (1)", " (2)" ... go before the extension.
// Errors: "invalid-argument", "invalid-image" (bytes that are no picture), "not-found" (video file),
//         "no-pictures-folder", "io-error".
#pragma once

#include <QLatin1String>

namespace plugins::photos {

inline constexpr const char* kRegistrarName = "PhotosPlugin";
inline constexpr const char* kChannel = "vornix/photos";

inline constexpr QLatin1String kCheckAccess{"checkAccess"};
inline constexpr QLatin1String kRequestAccess{"requestAccess"};
inline constexpr QLatin1String kSaveImage{"saveImage"};
inline constexpr QLatin1String kSaveVideo{"saveVideo"};

inline constexpr QLatin1String kBytesArg{"bytes"};
inline constexpr QLatin1String kNameArg{"name"};
inline constexpr QLatin1String kPathArg{"path"};
inline constexpr QLatin1String kAlbumArg{"album"};

// The album the application saves into.
inline constexpr QLatin1String kAlbum{"Vornix"};

inline constexpr QLatin1String kInvalidArgument{"invalid-argument"};
inline constexpr QLatin1String kInvalidImage{"invalid-image"};
inline constexpr QLatin1String kNotFound{"not-found"};
inline constexpr QLatin1String kNoPicturesFolder{"no-pictures-folder"};
inline constexpr QLatin1String kIoError{"io-error"};

}  // namespace plugins::photos
