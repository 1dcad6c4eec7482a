#include "app/components/auth/blue_logo.h"

#include "kit/router/hero.h"

#include <QPainter>
#include <QSvgRenderer>

using namespace Qt::StringLiterals;

BlueLogo::BlueLogo(QWidget* parent) : QWidget(parent) {
    setObjectName(u"BlueLogo"_s);
    setFixedSize(kSize, kSize);
    setAttribute(Qt::WA_TranslucentBackground);
    // The same mark on every sign-in and registration page: it glides from page to page.
    kit::Hero::tag(this, QString::fromUtf16(kHeroTag));
}

void BlueLogo::paintEvent(QPaintEvent*) {
    static QSvgRenderer logo(u":/svgs/vornix_blue.svg"_s);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    logo.render(&p, QRectF(rect()));
}
