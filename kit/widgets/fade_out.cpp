/*
 * Paints a fixed snapshot over its parent at opacity one minus the animation value. It repaints on
 * each value change and deletes itself when the animation finishes.
 */
#include "kit/widgets/fade_out.h"

#include <QPainter>

namespace kit {

FadeOut::FadeOut(const QPixmap& from, QWidget* over, int ms) : QWidget(over), _from(from) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(over->rect());
    _run.setDuration(ms);
    connect(&_run, &Animation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&_run, &Animation::finished, this, &QObject::deleteLater);
    show();
    raise();
    _run.forward();
}

void FadeOut::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setOpacity(1.0 - _run.value());
    p.drawPixmap(0, 0, _from);
}

}  // namespace kit
