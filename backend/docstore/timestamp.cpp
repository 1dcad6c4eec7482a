/*
 * Converts between the store's seconds-plus-nanoseconds timestamps, the system clock, epoch
 * milliseconds and QDateTime, and checks the accepted range. Integer division truncates toward
 * zero, so each conversion from a signed count moves a negative remainder into the previous
 * second, keeping nanoseconds non-negative.
 */
#include "docstore/timestamp.h"

#include <QTimeZone>
#include <chrono>

namespace docstore {

namespace {
constexpr qint64 kMinSeconds = -62135596800LL;  // 0001-01-01T00:00:00Z
constexpr qint64 kMaxSeconds = 253402300799LL;  // 9999-12-31T23:59:59Z
}  // namespace

Timestamp Timestamp::now() {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    qint64 seconds = ns / 1'000'000'000;
    qint64 nanos = ns % 1'000'000'000;
    if (nanos < 0) {
        nanos += 1'000'000'000;
        --seconds;
    }
    return {seconds, static_cast<qint32>(nanos)};
}

Timestamp Timestamp::fromMSecsSinceEpoch(qint64 msecs) {
    qint64 seconds = msecs / 1000;
    qint64 millis = msecs % 1000;
    // Example: -1500 ms divides to -1 s and -500 ms, which becomes -2 s and 500 ms, stored as
    // 500,000,000 ns.
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    return {seconds, static_cast<qint32>(millis * 1'000'000)};
}

Timestamp Timestamp::fromDateTime(const QDateTime& dateTime) {
    return fromMSecsSinceEpoch(dateTime.toMSecsSinceEpoch());
}

// Nanoseconds below a millisecond are dropped; since they are never negative, this rounds down.
qint64 Timestamp::toMSecsSinceEpoch() const { return seconds * 1000 + nanoseconds / 1'000'000; }

QDateTime Timestamp::toDateTime() const {
    return QDateTime::fromMSecsSinceEpoch(toMSecsSinceEpoch(), QTimeZone::utc());
}

bool Timestamp::isValid() const {
    return seconds >= kMinSeconds && seconds <= kMaxSeconds && nanoseconds >= 0 &&
           nanoseconds <= 999'999'999;
}

}  // namespace docstore
