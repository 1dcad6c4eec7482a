#include "app/services/analytics_service.h"

#include "app/services/service_unavailable.h"

#include <QDebug>

void AnalyticsService::logScreenView(const QString& screenName) {
    try {
        throw serviceUnavailable("the analytics client is not connected yet");
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Analytics] Error logging screen view " + screenName + ": " + QString::fromUtf8(e.what());
    }
}
