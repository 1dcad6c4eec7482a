// A button whose press runs an asynchronous action and shows a busy indicator until it completes.
// While busy (or disabled) further presses are ignored, so an action never runs twice at once.
#pragma once

#include "kit/async/animation.h"

#include <QAbstractButton>
#include <QCoroTask>

#include <functional>

namespace kit {

class BusyButton : public QAbstractButton {
    Q_OBJECT
public:
    using Action = std::function<QCoro::Task<>()>;

    explicit BusyButton(QWidget* parent = nullptr);

    void setAction(Action action) { _action = std::move(action); }
    bool isBusy() const { return _busy; }

Q_SIGNALS:
    void busyChanged(bool busy);

protected:
    // The busy indicator: a turning arc inside rect.
    void paintBusyIndicator(QPainter& painter, const QRectF& rect, const QColor& color) const;

private:
    QCoro::Task<> run();
    void setBusy(bool busy);

    Action _action;
    bool _busy = false;
    Animation _spin;
};

}  // namespace kit
