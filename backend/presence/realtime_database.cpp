/*
 * Keeps one JSON tree in memory, rewrites it whole into a single SQLite row after each change, and
 * stores on-disconnect writes in a table keyed by connection id. The constructor loads the tree,
 * takes this connection's lock file under connections/, then replays the stored writes of other
 * connections whose lock it can take. set and update resolve server timestamps, write into the
 * tree through setAt, save it and emit changed. disconnect replays this connection's stored writes
 * once and deletes its lock file.
 */
#include "backend/presence/realtime_database.h"

#include "backend/common/clock.h"
#include "backend/common/random_id.h"
#include "backend/common/service_error.h"
#include "backend/common/sqlite_db.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <cmath>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcRtdb, "vornix.presence")

namespace backend::presence {
namespace {

// The value is wrapped in a one-element array so that a scalar or null can be a JSON document too;
// fromJson unwraps element 0.
QString toJson(const QVariant& v) {
    return QString::fromUtf8(QJsonDocument::fromVariant(QVariantList{v}).toJson(QJsonDocument::Compact));
}
// JSON numbers come back as doubles; whole ones are integers again (timestamps stay integers).
QVariant normalizeNumbers(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Double: {
        const double d = v.toDouble();
        // Below 9.0e15 every whole double fits qint64 exactly: 1700000000000.0 comes back as an
        // integer, 2.5 stays a double.
        if (std::floor(d) == d && std::fabs(d) < 9.0e15) return qint64(d);
        return d;
    }
    case QMetaType::QVariantMap: {
        QVariantMap m = v.toMap();
        for (auto it = m.begin(); it != m.end(); ++it) *it = normalizeNumbers(*it);
        return m;
    }
    case QMetaType::QVariantList: {
        QVariantList l = v.toList();
        for (auto& e : l) e = normalizeNumbers(e);
        return l;
    }
    default:
        return v;
    }
}
QVariant fromJson(const QString& text) {
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    return normalizeNumbers(doc.array().at(0).toVariant());
}
// Covers both a default QVariant, which remove() passes, and a JSON null read back from a stored
// write.
bool isNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

// Writes `value` at `segments` inside `node`, pruning maps that become empty.
void setAt(QVariantMap& node, const QStringList& segments, int i, const QVariant& value) {
    const QString& key = segments[i];
    if (i == segments.size() - 1) {
        // Null or an empty map deletes the key instead of storing it.
        if (isNull(value) || (value.typeId() == QMetaType::QVariantMap && value.toMap().isEmpty())) node.remove(key);
        else node.insert(key, value);
        return;
    }
    // A non-map value on the way is replaced: setting a/b when a holds 5 turns a into {b: value}.
    QVariantMap child = node.value(key).typeId() == QMetaType::QVariantMap ? node.value(key).toMap() : QVariantMap();
    setAt(child, segments, i + 1, value);
    // Empty parents are pruned: removing status/u1/state when it is u1's only child also drops u1,
    // and status if nothing is left.
    if (child.isEmpty()) node.remove(key);
    else node.insert(key, child);
}
}  // namespace

QString RealtimeDatabase::schema() {
    return uR"(
        CREATE TABLE IF NOT EXISTS tree(id INTEGER PRIMARY KEY CHECK(id = 1), json TEXT NOT NULL);
        CREATE TABLE IF NOT EXISTS on_disconnect(
            id INTEGER PRIMARY KEY AUTOINCREMENT,
            connection TEXT NOT NULL,
            kind TEXT NOT NULL,
            path TEXT NOT NULL,
            value TEXT);
    )"_s;
}

RealtimeDatabase::RealtimeDatabase(const QString& dataDir, const Clock& clock, QObject* parent)
    : QObject(parent), _dataDir(dataDir), _clock(clock), _connection(random::alnum(16)) {
    // The tree is read once here; from then on _root is the copy in use and the row only mirrors
    // it.
    _db = std::make_unique<SqliteDb>(dataDir + u"/realtime.sqlite"_s);
    _db->exec(schema());
    if (auto row = _db->one(u"SELECT json FROM tree WHERE id = 1"_s)) _root = fromJson(row->at(0).toString()).toMap();
    QDir().mkpath(dataDir + u"/connections"_s);
    QFile::setPermissions(dataDir + u"/connections"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    _lock = std::make_unique<QLockFile>(lockPath(_connection));
    // Same age rule as in recovery, so another process's start judges this lock only by whether
    // this process lives.
    _lock->setStaleLockTime(0);
    if (_lock->tryLock(0)) QFile::setPermissions(lockPath(_connection), QFile::ReadOwner | QFile::WriteOwner);
    // Runs after this connection's id exists, so the query skips it.
    recoverAbandonedConnections();
}

RealtimeDatabase::~RealtimeDatabase() {
    // Only unlocks; pending writes stay in the table, and the next start finds no lock file and
    // applies them.
    if (_lock) _lock->unlock();
}

void RealtimeDatabase::cutLog() { _db->truncateLog(); }

QString RealtimeDatabase::lockPath(const QString& connection) const {
    return _dataDir + u"/connections/"_s + connection + u".lock"_s;
}

QString RealtimeDatabase::normalizePath(const QString& path) {
    static const QRegularExpression forbidden(u"[.#$\\[\\]\\x00-\\x1f\\x7f]"_s);
    QString p = path;
    while (p.startsWith(u'/')) p.remove(0, 1);
    while (p.endsWith(u'/')) p.chop(1);
    // An empty path stands for the root.
    if (p.isEmpty()) return p;
    for (const QString& s : p.split(u'/')) {
        // The character class rejects every '.', so "." and ".." segments fail too; each key is
        // also capped at 768 UTF-8 bytes.
        if (s.isEmpty() || forbidden.match(s).hasMatch() || s.toUtf8().size() > 768)
            throw ServiceError(u"invalid-argument"_s, u"Invalid database path: \"%1\""_s.arg(path.left(200)));
    }
    return p;
}

void RealtimeDatabase::checkWrite(const QString& uid, const QString& path) {
    const QString p = normalizePath(path);
    if (uid.isEmpty()) throw ServiceError(u"permission-denied"_s, u"Sign in to write to the database."_s);
    // For uid u1, "status/u1" and "status/u1/state" pass; "status/u10" fails because the prefix
    // must end in '/'.
    if (p != u"status/"_s + uid && !p.startsWith(u"status/"_s + uid + u'/'))
        throw ServiceError(u"permission-denied"_s, u"Client doesn't have permission to write here."_s);
}

void RealtimeDatabase::checkRead(const QString& uid, const QString& path, const SharesThread& sharesThreadWith) {
    const QString p = normalizePath(path);
    const QString other = p.section(u'/', 1, 1);
    // The whole tree would name every account of the install: each entry is read on its own.
    const bool allowed = !uid.isEmpty() && p.section(u'/', 0, 0) == u"status"_s && !other.isEmpty() &&
                         (other == uid || (sharesThreadWith && sharesThreadWith(other)));
    if (!allowed) throw ServiceError(u"permission-denied"_s, u"Client doesn't have permission to read here."_s);
}

QVariant RealtimeDatabase::get(const QString& path) const {
    const QString p = normalizePath(path);
    if (p.isEmpty()) return _root;
    QVariant node = _root;
    for (const QString& key : p.split(u'/')) {
        // A path that runs through a leaf returns an invalid QVariant.
        if (node.typeId() != QMetaType::QVariantMap) return {};
        node = node.toMap().value(key);
    }
    return node;
}

QVariant RealtimeDatabase::resolveServerValues(const QVariant& value) const {
    if (value.typeId() == QMetaType::QVariantMap) {
        QVariantMap m = value.toMap();
        // Only a map holding exactly this one key becomes the clock's ms; {".sv": "timestamp",
        // "x": 1} stays a map.
        if (m.size() == 1 && m.value(u".sv"_s).toString() == u"timestamp"_s) return _clock.nowMs();
        for (auto it = m.begin(); it != m.end(); ++it) {
            // A bad key throws invalid-argument before set or update changes anything for that
            // value.
            normalizePath(it.key());  // keys follow the path rules
            *it = resolveServerValues(*it);
        }
        return m;
    }
    if (value.typeId() == QMetaType::QVariantList) {
        QVariantList l = value.toList();
        for (auto& e : l) e = resolveServerValues(e);
        return l;
    }
    return value;
}

void RealtimeDatabase::writeTree() {
    // The whole tree is rewritten on every change, not just the changed branch.
    _db->run(u"INSERT OR REPLACE INTO tree(id, json) VALUES(1, ?)"_s, {toJson(_root)});
}

void RealtimeDatabase::set(const QString& path, const QVariant& value) {
    const QString p = normalizePath(path);
    const QVariant v = resolveServerValues(value);
    // A non-map value at the root becomes an empty map.
    if (p.isEmpty()) _root = isNull(v) ? QVariantMap() : v.toMap();
    else setAt(_root, p.split(u'/'), 0, v);
    writeTree();
    Q_EMIT changed(p);
}

void RealtimeDatabase::update(const QString& path, const QVariantMap& children) {
    const QString p = normalizePath(path);
    for (auto it = children.begin(); it != children.end(); ++it) {
        const QString child = normalizePath(it.key());
        const QString full = p.isEmpty() ? child : p + u'/' + child;
        // A child key may hold slashes: update("status/u1", {"last/at": v}) writes
        // status/u1/last/at.
        setAt(_root, full.split(u'/'), 0, resolveServerValues(*it));
    }
    writeTree();
    // One signal for the whole update, with the parent path.
    Q_EMIT changed(p);
}

void RealtimeDatabase::onDisconnectSet(const QString& path, const QVariant& value) {
    const QString p = normalizePath(path);
    // Stored before server values are resolved, so a timestamp is taken when the write is applied,
    // at disconnect.
    _db->run(u"INSERT INTO on_disconnect(connection, kind, path, value) VALUES(?, 'set', ?, ?)"_s,
             {_connection, p, toJson(value)});
}

void RealtimeDatabase::onDisconnectUpdate(const QString& path, const QVariantMap& children) {
    const QString p = normalizePath(path);
    _db->run(u"INSERT INTO on_disconnect(connection, kind, path, value) VALUES(?, 'update', ?, ?)"_s,
             {_connection, p, toJson(children)});
}

void RealtimeDatabase::onDisconnectCancel(const QString& path) {
    const QString p = normalizePath(path);
    // Cancels the writes at the path and below.
    _db->run(u"DELETE FROM on_disconnect WHERE connection = ?1 AND (path = ?2 OR substr(path, 1, length(?2) + 1) = ?2 || '/')"_s,
             {_connection, p});
}

void RealtimeDatabase::applyPending(const QString& connection) {
    // ORDER BY id replays the writes in the order they were registered.
    const auto rows = _db->query(u"SELECT kind, path, value FROM on_disconnect WHERE connection = ? ORDER BY id"_s,
                                 {connection});
    for (const auto& row : rows) {
        const QVariant value = fromJson(row.at(2).toString());
        try {
            if (row.at(0).toString() == u"update"_s) update(row.at(1).toString(), value.toMap());
            else set(row.at(1).toString(), value);
        } catch (const ServiceError& e) {
            qCWarning(lcRtdb).noquote() << "Presence error: " + e.message;
        }
    }
    // Every row of the connection is deleted, failed ones included, so none is replayed twice.
    _db->run(u"DELETE FROM on_disconnect WHERE connection = ?"_s, {connection});
}

void RealtimeDatabase::recoverAbandonedConnections() {
    for (const auto& row : _db->query(u"SELECT DISTINCT connection FROM on_disconnect WHERE connection != ?"_s, {_connection})) {
        const QString other = row.at(0).toString();
        QLockFile lock(lockPath(other));
        lock.setStaleLockTime(0);  // judged by its process alone, never by age
        // A live process holds its lock; a dead one's lock is stale and can be taken.
        if (QFile::exists(lockPath(other)) && !lock.tryLock(0)) continue;
        applyPending(other);
        lock.unlock();
        QFile::remove(lockPath(other));
    }
}

void RealtimeDatabase::disconnect() {
    // Guards against a second run, since applyPending already deleted the rows.
    if (_disconnected) return;
    _disconnected = true;
    applyPending(_connection);
    if (_lock) _lock->unlock();
    // Removing the file tells no later start to wait on this connection.
    QFile::remove(lockPath(_connection));
}

}  // namespace backend::presence
