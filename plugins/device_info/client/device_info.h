// The application's view of the device it runs on.
#pragma once

#include <QCoroTask>
#include <QVariantMap>

namespace plugins::device_info {

class DeviceInfo {
public:
    // Operating system, kernel, processor and machine names; keys in protocol.h.
    static QCoro::Task<QVariantMap> info();
};

}  // namespace plugins::device_info
