// Protocol of the usage analytics service: channel and registrar names shared by both sides.
#pragma once

namespace plugins::analytics {

inline constexpr const char* kRegistrarName = "AnalyticsPlugin";
inline constexpr const char* kChannel = "vornix/analytics";

}  // namespace plugins::analytics
