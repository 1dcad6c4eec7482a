// Mails and SMS that the embedded backend would send are appended to a local, owner-only log instead
// (one JSON object per line), where the person at the machine can read them.
#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

namespace backend {

class Clock;

class Outbox {
public:
    // The log keeps its newest entries: past this size the oldest are dropped, down to half of it.
    static constexpr qint64 kMaxBytes = 1024 * 1024;

    Outbox(QString path, const Clock& clock) : _path(std::move(path)), _clock(clock) {}
    const QString& path() const { return _path; }

    void sendMail(const QString& to, const QString& subject, const QString& body);
    void sendSms(const QString& to, const QString& body);

    // Every entry written so far, oldest first (for tools and tests).
    QList<QVariantMap> entries() const;
    // Removes every entry that matches (a deleted account's mails and codes).
    void purge(const std::function<bool(const QVariantMap&)>& matches);

private:
    void append(const QVariantMap& entry);
    // Rewrites the log with the lines that `keep` accepts, newest `maxBytes` of them at most.
    void rewrite(const std::function<bool(const QVariantMap&)>& keep, qint64 maxBytes);
    QString _path;
    const Clock& _clock;
};

}  // namespace backend
