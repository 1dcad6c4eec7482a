// A push message as the application sees it.
#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace plugins::messaging {

struct RemoteNotification {
    QString title;
    QString body;
};

struct RemoteMessage {
    QString messageId;
    QString from;
    QDateTime sentTime;
    QVariantMap data;  // threadId, chatId, mediaUrl, title, body …
    std::optional<RemoteNotification> notification;

    static RemoteMessage fromMap(const QVariantMap& map);
};

}  // namespace plugins::messaging
