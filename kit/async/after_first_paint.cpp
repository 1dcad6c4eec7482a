/*
 * Runs a callback once after a widget's first paint, or after a timeout on kit::clock() when no
 * paint comes. A watcher parented to the widget installs an application-wide event filter to see
 * paints of the widget or any widget inside it. Whichever comes first, paint or timer, calls
 * start(), which removes the filter and queues the callback.
 */
#include "kit/async/after_first_paint.h"

#include "kit/async/clock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace kit {
namespace {

// Lives as a child of the watched widget, so it goes with it.
class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget* widget, qint64 latestMs, std::function<void()> fn)
        : QObject(widget), _widget(widget), _fn(std::move(fn)) {
        QCoreApplication::instance()->installEventFilter(this);
        QPointer<FirstPaintWatch> self(this);
        // The timer reaches the watcher through a QPointer, so a fire after the watcher is gone
        // does nothing.
        _latest = clock().startTimer(latestMs, [self] {
            if (self) self->start(false);
        });
    }
    ~FirstPaintWatch() override {
        if (!_started) {
            QCoreApplication::instance()->removeEventFilter(this);
            clock().cancelTimer(_latest);
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !_started && watched->isWidgetType() &&
            (watched == _widget || _widget->isAncestorOf(static_cast<QWidget*>(watched))))
            start(true);
        return false;
    }

private:
    void start(bool painted) {
        if (_started) return;
        _started = true;
        QCoreApplication::instance()->removeEventFilter(this);
        if (painted) clock().cancelTimer(_latest);
        // After a paint: on the next turn, once the painted frame has been flushed.
        QMetaObject::invokeMethod(this, [this] {
            // _fn is moved into a local before deleteLater, so the call does not rely on the
            // watcher's members.
            const std::function<void()> fn = std::move(_fn);
            deleteLater();
            fn();
        }, Qt::QueuedConnection);
    }

    QWidget* _widget;
    std::function<void()> _fn;
    Clock::TimerId _latest = 0;
    bool _started = false;
};

}  // namespace

void afterFirstPaint(QWidget* widget, qint64 latestMs, std::function<void()> fn) {
    if (!widget) return;
    new FirstPaintWatch(widget, latestMs, std::move(fn));
}

}  // namespace kit
