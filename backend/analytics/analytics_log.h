// Usage analytics of the embedded backend: each event is one JSON line {time, name, params, userId}
// in analytics.jsonl in the data folder (owner-only). Names follow the usual event rules: 1–40
// letters, digits and underscores, starting with a letter, not in the reserved prefixes.
#pragma once

#include <QString>
#include <QVariantMap>

namespace backend {
class Clock;
}

namespace backend::analytics {

class AnalyticsLog {
public:
    AnalyticsLog(QString path, const Clock& clock) : _path(std::move(path)), _clock(clock) {}
    const QString& path() const { return _path; }

    // Throws ServiceError("invalid-argument") for a bad name or parameter.
    void logEvent(const QString& name, const QVariantMap& parameters, const QString& userId);
    QList<QVariantMap> entries() const;
    // Drops every line that names userId (a deleted account leaves no usage trail behind).
    void forgetUser(const QString& userId);

private:
    QString _path;
    const Clock& _clock;
};

}  // namespace backend::analytics
