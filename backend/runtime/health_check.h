// The service status the support page shows: a real self-check of this backend (a document store
// round trip, the blob folder writable, the download server answering on its port) shortly after start
// and every ten minutes. The first check waits kFirstRunDelayMs: it brings up the storage and its
// server, which the first window does not need, so they come after the window. Only a check that passes writes Analytics/Vornix.checkedAt; a failed one leaves the last
// good time, so the page never shows a fresh time for a backend that is not working.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace backend {

class Backend;

class HealthCheck : public QObject {

public:
    static constexpr qint64 kIntervalMs = 10 * 60 * 1000;
    static constexpr qint64 kFirstRunDelayMs = 3000;
    static constexpr const char* kStatusPath = "Analytics/Vornix";

    // Runs fn once, ms from now. The default is a single-shot timer on the event loop; tests pass
    // their own and fire it when they move the backend's clock.
    using Schedule = std::function<void(qint64 ms, std::function<void()> fn)>;

    explicit HealthCheck(Backend& backend, Schedule schedule = {}, QObject* parent = nullptr);

    // Checks kFirstRunDelayMs from now and then every kIntervalMs while this object lives. Idempotent.
    void start();
    // One check; true when it passed (and checkedAt was written). A failure is logged with the
    // step that failed.
    bool runOnce();
    const QString& lastFailure() const { return _lastFailure; }

private:
    void tick();

    Backend& _backend;
    Schedule _schedule;
    bool _started = false;
    QString _lastFailure;
};

}  // namespace backend
