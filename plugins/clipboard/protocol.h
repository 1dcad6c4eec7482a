// Protocol of the clipboard: text, pictures (PNG bytes) and local files.
//
//   getText   null      -> string, or null when the clipboard holds no text
//   setText   {text}    -> null
//   hasImage  null      -> bool
//   getImage  null      -> bytes (PNG), or null when the clipboard holds no picture
//   setImage  {bytes}   -> null; any picture format the host reads (PNG, JPEG, ...)
//   getFiles  null      -> list of absolute local paths (empty when none)
//   setFiles  {paths}   -> null; absolute local paths
//   clear     null      -> null
// Errors: "invalid-argument", "invalid-image".
#pragma once

#include <QLatin1String>

namespace plugins::clipboard {

inline constexpr const char* kRegistrarName = "ClipboardPlugin";
inline constexpr const char* kChannel = "vornix/clipboard";

inline constexpr QLatin1String kGetText{"getText"};
inline constexpr QLatin1String kSetText{"setText"};
inline constexpr QLatin1String kHasImage{"hasImage"};
inline constexpr QLatin1String kGetImage{"getImage"};
inline constexpr QLatin1String kSetImage{"setImage"};
inline constexpr QLatin1String kGetFiles{"getFiles"};
inline constexpr QLatin1String kSetFiles{"setFiles"};
inline constexpr QLatin1String kClear{"clear"};

inline constexpr QLatin1String kTextArg{"text"};
inline constexpr QLatin1String kBytesArg{"bytes"};
inline constexpr QLatin1String kPathsArg{"paths"};

inline constexpr QLatin1String kInvalidArgument{"invalid-argument"};
inline constexpr QLatin1String kInvalidImage{"invalid-image"};

}  // namespace plugins::clipboard
