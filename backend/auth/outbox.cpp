/*
 * Writes outgoing mails and SMS as timestamped JSON lines to an owner-only log; append adds the
 * clock's time and trims the file once it grows past kMaxBytes, purge filters it, both trimming
 * and purging go through rewrite, and entries reads the lines back.
 */
#include "backend/auth/outbox.h"

#include "backend/common/clock.h"
#include "backend/common/private_file.h"
#include "backend/common/service_error.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace backend {

void Outbox::sendMail(const QString& to, const QString& subject, const QString& body) {
    append({{u"kind"_s, u"email"_s}, {u"to"_s, to}, {u"subject"_s, subject}, {u"body"_s, body}});
}

void Outbox::sendSms(const QString& to, const QString& body) {
    append({{u"kind"_s, u"sms"_s}, {u"to"_s, to}, {u"body"_s, body}});
}

void Outbox::append(const QVariantMap& entry) {
    QVariantMap e = entry;
    e.insert(u"time"_s, _clock.now().toString(Qt::ISODateWithMs));
    const QByteArray line = QJsonDocument(QJsonObject::fromVariantMap(e)).toJson(QJsonDocument::Compact) + '\n';
    if (!appendPrivate(_path, line)) throw ServiceError(u"internal"_s, u"The outbox cannot be written"_s);
    // Trimming to half rather than to the limit leaves room, so the next appends do not rewrite
    // again: a file of 1,048,700 bytes keeps at most 524,288 bytes of its newest lines.
    if (QFileInfo(_path).size() > kMaxBytes) rewrite(nullptr, kMaxBytes / 2);
}

void Outbox::purge(const std::function<bool(const QVariantMap&)>& matches) {
    rewrite([&](const QVariantMap& e) { return !matches(e); }, kMaxBytes);
}

void Outbox::rewrite(const std::function<bool(const QVariantMap&)>& keep, qint64 maxBytes) {
    QFile f(_path);
    // No log yet means nothing to trim or purge.
    if (!f.open(QIODevice::ReadOnly)) return;
    QList<QByteArray> lines;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine();
        if (line.trimmed().isEmpty()) continue;
        if (keep) {
            const QJsonDocument doc = QJsonDocument::fromJson(line);
            // Lines that are not JSON objects are kept as they are, since keep cannot judge them.
            if (doc.isObject() && !keep(doc.object().toVariantMap())) continue;
        }
        lines.append(line.endsWith('\n') ? line : line + '\n');
    }
    f.close();
    // Newest first until the budget is spent, then back in their order.
    qint64 total = 0;
    qsizetype first = lines.size();
    while (first > 0 && total + lines[first - 1].size() <= maxBytes) total += lines[--first].size();
    QByteArray out;
    out.reserve(total);
    for (qsizetype i = first; i < lines.size(); ++i) out += lines[i];
    if (!writePrivate(_path, out)) throw ServiceError(u"internal"_s, u"The outbox cannot be written"_s);
}

QList<QVariantMap> Outbox::entries() const {
    QList<QVariantMap> out;
    QFile f(_path);
    if (!f.open(QIODevice::ReadOnly)) return out;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        if (line.isEmpty()) continue;
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (doc.isObject()) out.append(doc.object().toVariantMap());
    }
    return out;
}

}  // namespace backend
