// Protocol of the usage analytics service: channel and registrar names shared by both sides.
//
// Methods on kChannel: "logEvent" {name, parameters?: map of text/number/bool}, "setUserId" {userId?}.
// Each event becomes one JSON line in the local analytics log. Errors: invalid-argument (a name of
// more than 40 characters, not starting with a letter, or with a reserved prefix; a bad parameter).
#pragma once

namespace plugins::analytics {

inline constexpr const char* kRegistrarName = "AnalyticsPlugin";
inline constexpr const char* kChannel = "vornix/analytics";

}  // namespace plugins::analytics
