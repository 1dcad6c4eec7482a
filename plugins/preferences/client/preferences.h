// The application's key-value preference store on the device.
#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace plugins::preferences {

// Every operation goes to the host's store over the preferences channel. Values are bool, qint64
// (plain ints widen), double or QString and come back with the type they were stored with.
// Failures throw engine::PlatformException (or engine::MissingPluginException without a host).
class Preferences {
public:
    // The stored value, or an invalid QVariant when the key is absent.
    static QCoro::Task<QVariant> get(QString key);
    static QCoro::Task<> set(QString key, QVariant value);
    static QCoro::Task<> remove(QString key);
    static QCoro::Task<QVariantMap> getAll();
};

}  // namespace plugins::preferences
