// Protocol of the a local SQL database service: channel and registrar names shared by both sides.
#pragma once

namespace plugins::sql_database {

inline constexpr const char* kRegistrarName = "SqlDatabasePlugin";
inline constexpr const char* kChannel = "vornix/sql_database";

}  // namespace plugins::sql_database
