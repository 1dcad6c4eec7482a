#include "app/services/deep_link_service.h"

#include "app/services/service_unavailable.h"

#include <QDebug>

QCoro::Task<> DeepLinkService::initialize(kit::Router& router) {
    Q_UNUSED(router);
    try {
        throw serviceUnavailable("link routing is not connected yet");
    } catch (const std::exception& e) {
        qDebug().noquote() << "DeepLinkService: Failed to get initial link: " + QString::fromUtf8(e.what());
    }
    co_return;
}

void DeepLinkService::dispose() {}
