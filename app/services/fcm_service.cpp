#include "app/services/fcm_service.h"

#include "app/services/service_unavailable.h"

#include <QDebug>

QCoro::Task<> FCMService::initialize() {
    try {
        throw serviceUnavailable("the messaging client is not connected yet");
    } catch (const std::exception& e) {
        qDebug().noquote() << "Error initializing FCM Service: " + QString::fromUtf8(e.what());
    }
    co_return;
}
