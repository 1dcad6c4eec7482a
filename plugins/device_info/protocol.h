// Protocol of the device information service: channel and registrar names shared by both sides.
#pragma once

namespace plugins::device_info {

inline constexpr const char* kRegistrarName = "DeviceInfoPlugin";
inline constexpr const char* kChannel = "vornix/device_info";

}  // namespace plugins::device_info
