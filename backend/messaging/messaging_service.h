// Push messaging of the embedded backend. The device has a token (made once, kept) and a set of
// topics; the backend sends a message to a token or to "/topics/<name>", and one addressed to this
// device is delivered in-process (messageReceived). Delivered messages are kept for a while, so a
// message can be opened later (and hand over the message that launched the application).
#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace backend {
class Clock;
class SqliteDb;
}  // namespace backend

namespace backend::messaging {

class MessagingService : public QObject {
    Q_OBJECT
public:
    // The tables this store keeps, as the statements that make them (the start-up check compares
    // a file with them). A table or column added later needs a way for older files to pass that check.
    static QString schema();
    static constexpr int kKeptMessages = 200;

    MessagingService(const QString& dataDir, const Clock& clock, QObject* parent = nullptr);
    ~MessagingService() override;

    // "notDetermined" until asked, then "authorized" (a desktop can always show notifications here).
    QString authorizationStatus() const;
    QString requestPermission();

    QString token();  // made on first use and kept across restarts
    void deleteToken();

    // Topic names: 1–900 characters of letters, digits and - _ . ~ %. Throws "invalid-argument".
    void subscribe(const QString& topic);
    void unsubscribe(const QString& topic);
    QStringList topics() const;
    // A deleted account's topic (its uid): the subscription and the messages it brought go, and the
    // store's log is folded and cut, which would still hold them.
    void forgetTopic(const QString& topic);

    // Sends a message; delivered here when `target` is this device's token or a subscribed topic.
    // Returns the message map {messageId, from, sentTime, data, notification?}.
    QVariantMap send(const QString& target, const QVariantMap& data, const QVariantMap& notification = {});
    std::optional<QVariantMap> message(const QString& messageId) const;
    // The messages stored for this device while nothing in this process listened (another process on
    // the same folder sent them: an operator's command while the program was closed), oldest first.
    // Each is handed out once; a message delivered through messageReceived never is.
    QList<QVariantMap> takeWaiting();

Q_SIGNALS:
    void messageReceived(const QVariantMap& message);

private:
    QString state(const QString& key) const;
    void setState(const QString& key, const QString& value);
    qint64 lastStoredRow() const;

    const Clock& _clock;
    std::unique_ptr<SqliteDb> _db;
};

}  // namespace backend::messaging
