/*
 * Writes analytics events into a private file at _path, one compact JSON object per line, each
 * stamped with _clock's time; it also reads that file back and prunes it. logEvent validates the
 * event name and every parameter before it writes anything, so an invalid event leaves the file
 * untouched. entries parses the file line by line, and forgetUser rewrites it without one user's
 * lines.
 */
#include "backend/analytics/analytics_log.h"

#include "backend/common/clock.h"
#include "backend/common/private_file.h"
#include "backend/common/service_error.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace backend::analytics {
namespace {
// An event may carry at most 25 parameters, and text values are cut to 100 characters.
constexpr int kMaxParams = 25;
constexpr int kMaxTextValue = 100;

bool isAsciiLetter(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// A letter, then up to 39 letters, digits or underscores (checked by hand: the first event of every
// start comes through here, and a pattern would be compiled for it).
bool wellFormedName(const QString& name) {
    // "screen_view" passes; "", "1st" and any 41-character name fail.
    if (name.isEmpty() || name.size() > 40 || !isAsciiLetter(name.front())) return false;
    return std::all_of(name.begin() + 1, name.end(),
                       [](QChar c) { return isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'_'; });
}

void validateName(const QString& name, const char* what) {
    // Names starting with firebase_, google_ or ga_ are refused even when well formed.
    if (!wellFormedName(name) || name.startsWith(u"firebase_"_s) || name.startsWith(u"google_"_s) ||
        name.startsWith(u"ga_"_s))
        throw ServiceError(u"invalid-argument"_s, u"Invalid %1 name: \"%2\""_s.arg(QLatin1StringView(what), name.left(60)));
}
}  // namespace

void AnalyticsLog::logEvent(const QString& name, const QVariantMap& parameters, const QString& userId) {
    validateName(name, "event");
    // This is checked before the loop, so 26 parameters throw before any parameter name is looked
    // at.
    if (parameters.size() > kMaxParams) throw ServiceError(u"invalid-argument"_s, u"Too many event parameters."_s);
    QVariantMap params;
    for (auto it = parameters.begin(); it != parameters.end(); ++it) {
        validateName(it.key(), "parameter");
        const QVariant& v = *it;
        // Only text, bool, int, long long and double are kept; other types, such as unsigned ints,
        // throw. A null value of another type is dropped silently.
        switch (v.typeId()) {
        case QMetaType::QString:
            params.insert(it.key(), v.toString().left(kMaxTextValue));  // long texts are cut, as the service does
            break;
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Double:
            params.insert(it.key(), v);
            break;
        default:
            if (v.isNull()) break;
            throw ServiceError(u"invalid-argument"_s,
                               u"Event parameter \"%1\" must be a text, number or boolean."_s.arg(it.key()));
        }
    }
    // An empty userId is written as JSON null, which forgetUser never matches.
    const QJsonObject line{{u"time"_s, _clock.now().toString(Qt::ISODateWithMs)},
                           {u"name"_s, name},
                           {u"params"_s, QJsonObject::fromVariantMap(params)},
                           {u"userId"_s, userId.isEmpty() ? QJsonValue() : QJsonValue(userId)}};
    // Each line ends in a newline so that entries and forgetUser can read the file line by line; a
    // failed append throws.
    if (!appendPrivate(_path, QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n'))
        throw ServiceError(u"unknown"_s, u"The analytics log cannot be written."_s);
}

QList<QVariantMap> AnalyticsLog::entries() const {
    QList<QVariantMap> out;
    QFile f(_path);
    // A missing or unreadable file gives an empty list; lines that are not JSON objects are
    // skipped.
    if (!f.open(QIODevice::ReadOnly)) return out;
    while (!f.atEnd()) {
        const QJsonDocument doc = QJsonDocument::fromJson(f.readLine());
        if (doc.isObject()) out.append(doc.object().toVariantMap());
    }
    return out;
}

void AnalyticsLog::forgetUser(const QString& userId) {
    // An empty id never matches, so events logged without a user are kept.
    if (userId.isEmpty()) return;
    QFile f(_path);
    if (!f.open(QIODevice::ReadOnly)) return;
    QByteArray kept;
    bool dropped = false;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine();
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        // Lines that are not JSON objects are kept unchanged.
        if (doc.isObject() && doc.object().value(u"userId"_s).toString() == userId) {
            dropped = true;
            continue;
        }
        kept += line;
    }
    f.close();
    // The file is rewritten only when at least one line was dropped.
    if (dropped && !writePrivate(_path, kept))
        throw ServiceError(u"unknown"_s, u"The analytics log cannot be written."_s);
}

}  // namespace backend::analytics
