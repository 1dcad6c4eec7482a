#include "kit/router/shown_watch.h"

#include "kit/router/navigator.h"

#include <QEvent>
#include <QTimer>

namespace kit {

ShownWatch::ShownWatch(QWidget* widget, std::function<void(bool)> changed)
    : QObject(widget), _widget(widget), _changed(std::move(changed)), _shown(shownNow(widget)) {
    widget->installEventFilter(this);
}

bool ShownWatch::shownNow(const QWidget* widget) {
    return widget && widget->isVisible() && Navigator::isShownPage(widget);
}

bool ShownWatch::eventFilter(QObject* watched, QEvent* event) {
    // Asked once the navigation that caused the event has settled (a stack shows its new page first).
    if (watched == _widget && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        QTimer::singleShot(0, this, [this] { recheck(); });
    return QObject::eventFilter(watched, event);
}

void ShownWatch::recheck() {
    // Hidden with its window (minimised) is still shown; hidden because its page went under another is not.
    const bool now = _widget && Navigator::isShownPage(_widget) &&
                     (_widget->isVisible() || !_widget->window()->isVisible() || _widget->window()->isMinimized());
    if (now == _shown) return;
    _shown = now;
    if (_changed) _changed(now);
}

}  // namespace kit
