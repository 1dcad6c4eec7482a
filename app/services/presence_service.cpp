#include "app/services/presence_service.h"

#include "app/services/service_unavailable.h"

#include <QDebug>

QCoro::Task<> PresenceService::setUserStatus(bool online) {
    Q_UNUSED(online);
    try {
        throw serviceUnavailable("the realtime database client is not connected yet");
    } catch (const std::exception& e) {
        qDebug().noquote() << "Presence error: " + QString::fromUtf8(e.what());
    }
    co_return;
}
