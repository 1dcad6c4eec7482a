// Time as the backend sees it. Everything that expires (recent sign-in, codes, tokens) asks a Clock,
// so tests can move time forward instead of waiting.
#pragma once

#include <QDateTime>

namespace backend {

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    qint64 nowMs() const { return now().toMSecsSinceEpoch(); }
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
};

// A clock that stands still until told to move.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime::currentDateTimeUtc()) : _now(std::move(start)) {}
    QDateTime now() const override { return _now; }
    void advance(qint64 ms) { _now = _now.addMSecs(ms); }
    void set(QDateTime t) { _now = std::move(t); }

private:
    QDateTime _now;
};

}  // namespace backend
