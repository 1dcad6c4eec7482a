#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QtGlobal>

namespace docstore {

// A point in time with nanosecond precision, as the store keeps it (seconds since the Unix epoch
// and the nanoseconds within that second, always 0..999,999,999).
struct Timestamp {
    qint64 seconds = 0;
    qint32 nanoseconds = 0;

    static Timestamp now();
    static Timestamp fromDateTime(const QDateTime& dateTime);
    static Timestamp fromMSecsSinceEpoch(qint64 msecs);
    QDateTime toDateTime() const;   // UTC, millisecond precision
    qint64 toMSecsSinceEpoch() const;
    // Inside the range the store accepts: 0001-01-01T00:00:00Z up to 9999-12-31T23:59:59.999999999Z.
    bool isValid() const;

    friend bool operator==(const Timestamp& a, const Timestamp& b) {
        return a.seconds == b.seconds && a.nanoseconds == b.nanoseconds;
    }
    friend bool operator!=(const Timestamp& a, const Timestamp& b) { return !(a == b); }
    friend bool operator<(const Timestamp& a, const Timestamp& b) {
        return a.seconds != b.seconds ? a.seconds < b.seconds : a.nanoseconds < b.nanoseconds;
    }
};

}  // namespace docstore

// Two plain integers: a QVariant holds one in place, without an allocation of its own.
Q_DECLARE_TYPEINFO(docstore::Timestamp, Q_PRIMITIVE_TYPE);
Q_DECLARE_METATYPE(docstore::Timestamp)
