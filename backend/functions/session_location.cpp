#include "backend/functions/session_location.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace backend::functions {

QString sessionLocationFor(const QByteArray& timeZoneId) {
    const QString unknown = u"Unknown Location"_s;
    QStringList parts = QString::fromUtf8(timeZoneId).split(u'/', Qt::SkipEmptyParts);
    // The tz database's other trees ("posix/Europe/Berlin", "right/...") name the same places.
    if (!parts.isEmpty() && (parts.first() == u"posix"_s || parts.first() == u"right"_s)) parts.removeFirst();
    // "Etc/..." holds only offsets from UTC, and a zone without an area is a legacy alias or an offset.
    if (parts.size() < 2 || parts.first() == u"Etc"_s) return unknown;
    QString city = parts.last();
    city.replace(u'_', u' ');
    if (city.isEmpty() || city.startsWith(u"GMT"_s) || city.startsWith(u"UTC"_s)) return unknown;
    return city + u", "_s + parts.first();
}

}  // namespace backend::functions
