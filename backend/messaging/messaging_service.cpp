/*
 * Keeps push-messaging state in a SQLite file in the data folder: a key-value state table
 * (permission, token, delivery mark), the subscribed topic names, and the newest kKeptMessages
 * messages for this device as compact JSON. send decides whether a message is for this device,
 * stores it, trims the store and emits messageReceived when a slot is connected. Otherwise the
 * message waits past the delivered_through mark, a rowid, until takeWaiting hands it out in
 * insertion order.
 */
#include "backend/messaging/messaging_service.h"

#include "backend/common/clock.h"
#include "backend/common/random_id.h"
#include "backend/common/service_error.h"
#include "backend/common/sqlite_db.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace backend::messaging {

QString MessagingService::schema() {
    return uR"(
        CREATE TABLE IF NOT EXISTS state(key TEXT PRIMARY KEY, value TEXT);
        CREATE TABLE IF NOT EXISTS topics(name TEXT PRIMARY KEY);
        CREATE TABLE IF NOT EXISTS messages(id TEXT PRIMARY KEY, json TEXT NOT NULL, received_at INTEGER NOT NULL);
    )"_s;
}

MessagingService::MessagingService(const QString& dataDir, const Clock& clock, QObject* parent)
    : QObject(parent), _clock(clock), _db(std::make_unique<SqliteDb>(dataDir + u"/messaging.sqlite"_s)) {
    _db->exec(schema());
    // What was stored before this mark was first kept counts as delivered.
    if (state(u"delivered_through"_s).isEmpty()) setState(u"delivered_through"_s, QString::number(lastStoredRow()));
}

qint64 MessagingService::lastStoredRow() const {
    // COALESCE gives 0 for an empty table.
    auto row = _db->one(u"SELECT COALESCE(MAX(rowid), 0) FROM messages"_s);
    return row ? row->at(0).toLongLong() : 0;
}

MessagingService::~MessagingService() = default;

QString MessagingService::state(const QString& key) const {
    auto row = _db->one(u"SELECT value FROM state WHERE key = ?"_s, {key});
    return row ? row->at(0).toString() : QString();
}

void MessagingService::setState(const QString& key, const QString& value) {
    _db->run(u"INSERT OR REPLACE INTO state(key, value) VALUES(?, ?)"_s, {key, value});
}

QString MessagingService::authorizationStatus() const {
    const QString s = state(u"permission"_s);
    return s.isEmpty() ? u"notDetermined"_s : s;
}

QString MessagingService::requestPermission() {
    // Permission is always granted and remembered.
    setState(u"permission"_s, u"authorized"_s);
    return u"authorized"_s;
}

QString MessagingService::token() {
    QString t = state(u"token"_s);
    if (t.isEmpty()) {
        // The token is made once and stored; after deleteToken, the next call makes a new one.
        t = random::token(48);
        setState(u"token"_s, t);
    }
    return t;
}

void MessagingService::deleteToken() { _db->run(u"DELETE FROM state WHERE key = 'token'"_s); }

static void validateTopic(const QString& topic) {
    // Anything outside 1 to 900 of these characters throws before the database is touched.
    static const QRegularExpression re(u"^[a-zA-Z0-9\\-_.~%]{1,900}$"_s);
    if (!re.match(topic).hasMatch())
        throw ServiceError(u"invalid-argument"_s, u"Invalid topic name: use 1 to 900 of a-z A-Z 0-9 - _ . ~ %"_s);
}

void MessagingService::subscribe(const QString& topic) {
    validateTopic(topic);
    // Subscribing twice leaves one row.
    _db->run(u"INSERT OR IGNORE INTO topics(name) VALUES(?)"_s, {topic});
}

void MessagingService::unsubscribe(const QString& topic) {
    validateTopic(topic);
    _db->run(u"DELETE FROM topics WHERE name = ?"_s, {topic});
}

QStringList MessagingService::topics() const {
    QStringList out;
    for (const auto& row : _db->query(u"SELECT name FROM topics ORDER BY name"_s)) out.append(row.at(0).toString());
    return out;
}

void MessagingService::forgetTopic(const QString& topic) {
    _db->run(u"DELETE FROM topics WHERE name = ?"_s, {topic});
    // Messages are matched by their "from" field, "/topics/" followed by the topic name.
    _db->run(u"DELETE FROM messages WHERE json_extract(json, '$.from') = ?"_s, {QString(u"/topics/"_s + topic)});
    _db->truncateLog();
}

QVariantMap MessagingService::send(const QString& target, const QVariantMap& data, const QVariantMap& notification) {
    QVariantMap message{{u"messageId"_s, random::alnum(20)},
                        {u"from"_s, target},
                        {u"sentTime"_s, _clock.nowMs()},
                        {u"data"_s, data}};
    if (!notification.isEmpty()) message.insert(u"notification"_s, notification);
    bool forUs = false;
    // "/topics/" is 8 characters, so "/topics/news" checks the topic "news"; a token target
    // matches only when a token is stored.
    if (target.startsWith(u"/topics/"_s)) forUs = topics().contains(target.mid(8));
    else forUs = !state(u"token"_s).isEmpty() && random::equalSecrets(target, state(u"token"_s));
    // A message for another target is returned but not stored.
    if (!forUs) return message;
    const QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(message)).toJson(QJsonDocument::Compact);
    _db->run(u"INSERT INTO messages(id, json, received_at) VALUES(?, ?, ?)"_s,
             {message.value(u"messageId"_s), QString::fromUtf8(json), _clock.nowMs()});
    // Keeps the newest kKeptMessages by receive time, rowid breaking ties.
    _db->run(u"DELETE FROM messages WHERE id NOT IN (SELECT id FROM messages ORDER BY received_at DESC, rowid DESC LIMIT ?)"_s,
             {kKeptMessages});
    // Delivered now when someone here listens; else it waits for takeWaiting.
    if (isSignalConnected(QMetaMethod::fromSignal(&MessagingService::messageReceived))) {
        // The mark moves past this row before the signal, so takeWaiting never returns a message
        // that was emitted.
        setState(u"delivered_through"_s, QString::number(lastStoredRow()));
        Q_EMIT messageReceived(message);
    }
    return message;
}

QList<QVariantMap> MessagingService::takeWaiting() {
    const qint64 through = state(u"delivered_through"_s).toLongLong();
    QList<QVariantMap> out;
    qint64 last = through;
    // Rows after the mark, oldest first; with the mark at 5 and rows 6 and 7 stored, both are
    // returned and the mark becomes 7.
    for (const auto& row : _db->query(u"SELECT rowid, json FROM messages WHERE rowid > ? ORDER BY rowid"_s, {through})) {
        last = row.at(0).toLongLong();
        out.append(QJsonDocument::fromJson(row.at(1).toString().toUtf8()).object().toVariantMap());
    }
    // The state is written only when something was handed out.
    if (last != through) setState(u"delivered_through"_s, QString::number(last));
    return out;
}

std::optional<QVariantMap> MessagingService::message(const QString& messageId) const {
    auto row = _db->one(u"SELECT json FROM messages WHERE id = ?"_s, {messageId});
    if (!row) return std::nullopt;
    return QJsonDocument::fromJson(row->at(0).toString().toUtf8()).object().toVariantMap();
}

}  // namespace backend::messaging
