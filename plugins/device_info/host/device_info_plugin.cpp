/*
 * Answers the application's getInfo calls with a map of QSysInfo values and the Qt version; any
 * other method is answered as not implemented. The map is rebuilt on every call, so values such as
 * the host name are those at the moment of the call.
 */
#include "plugins/device_info/host/device_info_plugin.h"

#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "plugins/device_info/protocol.h"

#include <QSysInfo>
#include <QtGlobal>

namespace plugins::device_info {

namespace {

QVariantMap deviceInfo() {
    QVariantMap info;
    info.insert(kProductType, QSysInfo::productType());
    info.insert(kProductVersion, QSysInfo::productVersion());
    info.insert(kPrettyProductName, QSysInfo::prettyProductName());
    info.insert(kKernelType, QSysInfo::kernelType());
    info.insert(kKernelVersion, QSysInfo::kernelVersion());
    // The machine's own architecture, which can differ from the one the binary was built for (a
    // 32-bit build on a 64-bit machine gives "x86_64" here and "i386" on the next line).
    info.insert(kCpuArchitecture, QSysInfo::currentCpuArchitecture());
    info.insert(kBuildCpuArchitecture, QSysInfo::buildCpuArchitecture());
    info.insert(kBuildAbi, QSysInfo::buildAbi());
    info.insert(kHostName, QSysInfo::machineHostName());
    // machineUniqueId gives bytes, read here as Latin-1; it can be empty where the system exposes
    // no id.
    info.insert(kMachineId, QString::fromLatin1(QSysInfo::machineUniqueId()));
    // qVersion is the Qt library loaded at run time, not the one the program was compiled against.
    info.insert(kQtVersion, QString::fromLatin1(qVersion()));
    return info;
}

}  // namespace

void DeviceInfoPlugin::registerWithRegistrar(engine::PluginRegistrar* registrar) {
    engine::MethodChannel(registrar->messenger(), QString::fromLatin1(kChannel))
        .setMethodCallHandler([](const engine::MethodCall& call, const engine::MethodResult& result) {
            if (call.method == kGetInfo)
                result.success(deviceInfo());
            else
                result.notImplemented();
        });
}

}  // namespace plugins::device_info
