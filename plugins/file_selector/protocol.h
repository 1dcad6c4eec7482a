// Protocol of the open and save dialogs.
//
//   openFiles        {title?, initialDirectory?, filters?, multiple?}  -> list of paths, or null when cancelled
//   getSaveLocation  {title?, initialDirectory?, filters?, suggestedName?} -> path, or null when cancelled
//   saveFile         {... as getSaveLocation, bytes}  -> path the bytes were written to, or null when cancelled
//   getDirectory     {title?, initialDirectory?}       -> path, or null when cancelled
// filters: list of {label, extensions: ["png", "jpg"]}; none means every file.
// Errors: "invalid-argument", "io-error" (saveFile could not write the chosen file).
#pragma once

#include <QLatin1String>

namespace plugins::file_selector {

inline constexpr const char* kRegistrarName = "FileSelectorPlugin";
inline constexpr const char* kChannel = "vornix/file_selector";

inline constexpr QLatin1String kOpenFiles{"openFiles"};
inline constexpr QLatin1String kGetSaveLocation{"getSaveLocation"};
inline constexpr QLatin1String kSaveFile{"saveFile"};
inline constexpr QLatin1String kGetDirectory{"getDirectory"};

inline constexpr QLatin1String kTitleArg{"title"};
inline constexpr QLatin1String kInitialDirectoryArg{"initialDirectory"};
inline constexpr QLatin1String kFiltersArg{"filters"};
inline constexpr QLatin1String kFilterLabel{"label"};
inline constexpr QLatin1String kFilterExtensions{"extensions"};
inline constexpr QLatin1String kMultipleArg{"multiple"};
inline constexpr QLatin1String kSuggestedNameArg{"suggestedName"};
inline constexpr QLatin1String kBytesArg{"bytes"};

inline constexpr QLatin1String kInvalidArgument{"invalid-argument"};
inline constexpr QLatin1String kIoError{"io-error"};

}  // namespace plugins::file_selector
