/*
 * Watches widgets through small event filters, each a child of the watched widget, so each lasts
 * exactly as long as it. measureAgain both updates the geometry for the parent's layout and posts
 * a LayoutRequest, which a watcher from onLayoutRequest sees.
 */
#include "kit/widgets/layout_watch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace kit {

namespace {
class EventWatcher : public QObject {
public:
    EventWatcher(QWidget* widget, QEvent::Type type, std::function<void()> handle)
        : QObject(widget), _type(type), _handle(std::move(handle)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == _type && watched == parent()) _handle();
        // Returning false never consumes the event: the widget handles it as usual after the
        // handler runs.
        return false;
    }

private:
    QEvent::Type _type;
    std::function<void()> _handle;
};
}  // namespace

void onEvent(QWidget* watched, QEvent::Type type, std::function<void()> handle) {
    if (watched) new EventWatcher(watched, type, std::move(handle));
}

void onLayoutRequest(QWidget* watched, std::function<void()> changed) {
    onEvent(watched, QEvent::LayoutRequest, std::move(changed));
}

void measureAgain(QWidget* widget) {
    if (!widget) return;
    widget->updateGeometry();
    QCoreApplication::postEvent(widget, new QEvent(QEvent::LayoutRequest));
}

}  // namespace kit
