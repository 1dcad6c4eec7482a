#include "kit/widgets/layout_watch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace kit {

namespace {
class LayoutRequestWatcher : public QObject {
public:
    LayoutRequestWatcher(QWidget* widget, std::function<void()> changed) : QObject(widget), _changed(std::move(changed)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest && watched == parent()) _changed();
        return false;
    }

private:
    std::function<void()> _changed;
};
}  // namespace

void onLayoutRequest(QWidget* watched, std::function<void()> changed) {
    if (watched) new LayoutRequestWatcher(watched, std::move(changed));
}

void measureAgain(QWidget* widget) {
    if (!widget) return;
    widget->updateGeometry();
    QCoreApplication::postEvent(widget, new QEvent(QEvent::LayoutRequest));
}

}  // namespace kit
