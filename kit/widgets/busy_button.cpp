#include "kit/widgets/busy_button.h"

#include "kit/async/alive.h"
#include "kit/async/error.h"

#include <QDebug>
#include <QPainter>
#include <QtMath>

namespace kit {

BusyButton::BusyButton(QWidget* parent) : QAbstractButton(parent) {
    _spin.setDuration(1333);
    _spin.setRepeating(true);
    connect(&_spin, &Animation::valueChanged, this, [this] { update(); });
    _spin.runOnlyWhileSeen(this);  // turns only while it can be seen
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!isEnabled() || _busy || !_action) return;
        run();
    });
}

QCoro::Task<> BusyButton::run() {
    auto alive = kit::alive(this);
    Action action = _action;  // the frame keeps the action alive even if the button drops it
    setBusy(true);
    try {
        co_await action();
    } catch (...) {
        // The caller reports its own failures; here the busy state just ends.
        qDebug().noquote() << "BusyButton: action failed:" << Error::current().text();
    }
    if (!alive) co_return;
    setBusy(false);
}

void BusyButton::setBusy(bool busy) {
    if (busy == _busy) return;
    _busy = busy;
    if (busy) {
        _spin.setValue(0.0);
        _spin.forward();
    } else {
        _spin.stop();
    }
    update();
    Q_EMIT busyChanged(busy);
}

void BusyButton::paintBusyIndicator(QPainter& painter, const QRectF& rect, const QColor& color) const {
    const double side = qMin(rect.width(), rect.height());
    const double stroke = qMax(2.0, side / 9.0);
    QRectF box(0, 0, side - stroke, side - stroke);
    box.moveCenter(rect.center());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, stroke, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    const double t = _spin.value();
    // The arc grows and shrinks while the whole turns.
    const double sweep = 30.0 + 240.0 * (0.5 - 0.5 * qCos(t * 2 * M_PI));
    const double start = -t * 720.0;
    painter.drawArc(box, int(start * 16), int(sweep * 16));
    painter.restore();
}

}  // namespace kit
