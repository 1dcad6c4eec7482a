// Protocol of the device information service.
//
//   getInfo null -> map with the keys below (strings)
#pragma once

#include <QLatin1String>

namespace plugins::device_info {

inline constexpr const char* kRegistrarName = "DeviceInfoPlugin";
inline constexpr const char* kChannel = "vornix/device_info";

inline constexpr QLatin1String kGetInfo{"getInfo"};

// Keys of the answer.
inline constexpr QLatin1String kProductType{"productType"};              // "debian"
inline constexpr QLatin1String kProductVersion{"productVersion"};        // "12"
inline constexpr QLatin1String kPrettyProductName{"prettyProductName"};  // "Debian GNU/Linux 12 (bookworm)"
inline constexpr QLatin1String kKernelType{"kernelType"};                // "linux"
inline constexpr QLatin1String kKernelVersion{"kernelVersion"};
inline constexpr QLatin1String kCpuArchitecture{"cpuArchitecture"};      // of the machine
inline constexpr QLatin1String kBuildCpuArchitecture{"buildCpuArchitecture"};
inline constexpr QLatin1String kBuildAbi{"buildAbi"};
inline constexpr QLatin1String kHostName{"hostName"};
inline constexpr QLatin1String kMachineId{"machineId"};                  // may be empty
inline constexpr QLatin1String kQtVersion{"qtVersion"};

}  // namespace plugins::device_info
