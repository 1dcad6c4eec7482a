// Protocol of the key-value preference store: channel, methods and argument keys shared by both sides.
//
//   get     {key}          -> the stored value, or null when the key is absent
//   set     {key, value}   -> null; value is bool, int64, double or string and keeps its type
//   remove  {key}          -> null (removing an absent key is not an error)
//   getAll  null           -> map of every stored key to its value
// Errors: "invalid-argument" (empty key, a key with a path separator, a value of another type),
//         "storage-error" (the settings file could not be written).
#pragma once

#include <QLatin1String>

namespace plugins::preferences {

inline constexpr const char* kRegistrarName = "PreferencesPlugin";
inline constexpr const char* kChannel = "vornix/preferences";

inline constexpr QLatin1String kGet{"get"};
inline constexpr QLatin1String kSet{"set"};
inline constexpr QLatin1String kRemove{"remove"};
inline constexpr QLatin1String kGetAll{"getAll"};

inline constexpr QLatin1String kKeyArg{"key"};
inline constexpr QLatin1String kValueArg{"value"};

inline constexpr QLatin1String kInvalidArgument{"invalid-argument"};
inline constexpr QLatin1String kStorageError{"storage-error"};

// The keys the application keeps on the device.
inline constexpr QLatin1String kSessionIdKey{"session_id"};
inline constexpr QLatin1String kUserThemeModeKey{"user_theme_mode"};
inline constexpr QLatin1String kOnboardingCompletedKey{"onboarding_completed"};

}  // namespace plugins::preferences
