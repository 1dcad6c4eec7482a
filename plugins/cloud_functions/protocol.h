// Protocol of the backend functions, one of them streamed service: channel and registrar names shared by both sides.
#pragma once

namespace plugins::cloud_functions {

inline constexpr const char* kRegistrarName = "CloudFunctionsPlugin";
inline constexpr const char* kChannel = "vornix/cloud_functions";

}  // namespace plugins::cloud_functions
