// Mails and SMS that the embedded backend would send are appended to a local, owner-only log instead
// (one JSON object per line), where the person at the machine can read them.
#pragma once

#include <QString>
#include <QVariantMap>

namespace backend {

class Clock;

class Outbox {
public:
    Outbox(QString path, const Clock& clock) : _path(std::move(path)), _clock(clock) {}
    const QString& path() const { return _path; }

    void sendMail(const QString& to, const QString& subject, const QString& body);
    void sendSms(const QString& to, const QString& body);

    // Every entry written so far, oldest first (for tools and tests).
    QList<QVariantMap> entries() const;

private:
    void append(const QVariantMap& entry);
    QString _path;
    const Clock& _clock;
};

}  // namespace backend
