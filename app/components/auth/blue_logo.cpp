#include "app/components/auth/blue_logo.h"

#include <QPainter>
#include <QSvgRenderer>

using namespace Qt::StringLiterals;

BlueLogo::BlueLogo(QWidget* parent) : QWidget(parent) {
    setObjectName(u"BlueLogo"_s);
    setFixedSize(kSize, kSize);
    setAttribute(Qt::WA_TranslucentBackground);
}

void BlueLogo::paintEvent(QPaintEvent*) {
    static QSvgRenderer logo(u":/svgs/vornix_blue.svg"_s);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    logo.render(&p, QRectF(rect()));
}
