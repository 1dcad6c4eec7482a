// Protocol of the app attestation service: channel and registrar names shared by both sides.
#pragma once

namespace plugins::app_check {

inline constexpr const char* kRegistrarName = "AppCheckPlugin";
inline constexpr const char* kChannel = "vornix/app_check";

}  // namespace plugins::app_check
