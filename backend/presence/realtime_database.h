// The realtime database of the embedded backend: one JSON tree (persisted in SQLite), writes with the
// server's time ({".sv": "timestamp"}), and on-disconnect writes. This process is one connection:
// its on-disconnect writes are kept on disk and applied when it ends normally (disconnect()); a
// connection that died without that (killed, crashed) is found at the next start — its lock file is
// stale — and its writes are applied then, so a stale "online" does not outlive the process.
#pragma once

#include <QLockFile>
#include <QObject>
#include <QVariant>

#include <functional>
#include <memory>

namespace backend {
class Clock;
class SqliteDb;
}  // namespace backend

namespace backend::presence {

class RealtimeDatabase : public QObject {
    Q_OBJECT
public:
    // The tables this store keeps, as the statements that make them (the start-up check compares
    // a file with them). A table or column added later needs a way for older files to pass that check.
    static QString schema();
    RealtimeDatabase(const QString& dataDir, const Clock& clock, QObject* parent = nullptr);
    ~RealtimeDatabase() override;  // does not disconnect: call disconnect() on a normal exit

    // "a/b/c" with no empty, ".", ".." segment and none of . # $ [ ] in a key; throws "invalid-argument".
    static QString normalizePath(const QString& path);
    // Who may write where: a signed-in user under status/{uid} only. Throws "permission-denied".
    static void checkWrite(const QString& uid, const QString& path);
    // Who may read what: a signed-in user reads status/{other} (and below) for themselves and for the
    // users `sharesThreadWith` names, never the whole tree. Throws "permission-denied".
    using SharesThread = std::function<bool(const QString& other)>;
    static void checkRead(const QString& uid, const QString& path, const SharesThread& sharesThreadWith);

    QVariant get(const QString& path) const;
    void set(const QString& path, const QVariant& value);  // null removes
    void update(const QString& path, const QVariantMap& children);
    void remove(const QString& path) { set(path, {}); }

    void onDisconnectSet(const QString& path, const QVariant& value);
    void onDisconnectUpdate(const QString& path, const QVariantMap& children);
    void onDisconnectRemove(const QString& path) { onDisconnectSet(path, {}); }
    void onDisconnectCancel(const QString& path);
    // Folds the store's log into the file and cuts it: after removing a deleted account's entries,
    // which the log would still hold.
    void cutLog();

    // Ends this connection: applies its on-disconnect writes. Idempotent.
    void disconnect();
    const QString& connectionId() const { return _connection; }

Q_SIGNALS:
    void changed(const QString& path);

private:
    void applyPending(const QString& connection);
    void recoverAbandonedConnections();
    QVariant resolveServerValues(const QVariant& value) const;
    void writeTree();
    QString lockPath(const QString& connection) const;

    QString _dataDir;
    const Clock& _clock;
    std::unique_ptr<SqliteDb> _db;
    QVariantMap _root;
    QString _connection;
    std::unique_ptr<QLockFile> _lock;
    bool _disconnected = false;
};

}  // namespace backend::presence
