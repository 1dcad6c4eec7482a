// Protocol of the presence entries with on-disconnect writes service: channel and registrar names shared by both sides.
#pragma once

namespace plugins::realtime_database {

inline constexpr const char* kRegistrarName = "RealtimeDatabasePlugin";
inline constexpr const char* kChannel = "vornix/realtime_database";

}  // namespace plugins::realtime_database
