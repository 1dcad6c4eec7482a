// Time as the backend sees it. Everything that expires (recent sign-in, codes, tokens) asks a Clock,
// so tests can move time forward instead of waiting.
#pragma once

#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>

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

// A clock that stands still until told to move. The download server's thread reads it while a test
// moves it, hence the lock.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime::currentDateTimeUtc()) : _now(std::move(start)) {}
    QDateTime now() const override {
        QMutexLocker lock(&_mutex);
        return _now;
    }
    void advance(qint64 ms) {
        QMutexLocker lock(&_mutex);
        _now = _now.addMSecs(ms);
    }
    void set(QDateTime t) {
        QMutexLocker lock(&_mutex);
        _now = std::move(t);
    }

private:
    mutable QMutex _mutex;
    QDateTime _now;
};

}  // namespace backend
