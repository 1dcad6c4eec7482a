#include "app/components/dashboard/account_popover.h"

#include "app/theme/app_theme.h"
#include "kit/overlay/overlay.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kPointer = 10;
constexpr int kMargin = 8;
}  // namespace

AccountPopover* AccountPopover::open(QWidget* anchor, QWidget* content) {
    auto* pop = new AccountPopover(anchor, content, kit::Overlay::hostFor(anchor));
    kit::Overlay::coverWindow(anchor, pop);
    pop->setFocus(Qt::PopupFocusReason);   // so that Escape reaches it
    pop->place();
    return pop;
}

AccountPopover::AccountPopover(QWidget* anchor, QWidget* content, QWidget* host)
    : QWidget(host), _anchor(anchor), _content(content) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    _content->setParent(this);
    _effect = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(_effect);
    _effect->setOpacity(0.0);
    _fade.setDuration(kFadeMs);
    connect(&_fade, &kit::Animation::valueChanged, this, [this](double v) { _effect->setOpacity(v); });
    _fade.forward();
}

void AccountPopover::close() {
    // Closing may come from inside this widget's own event handling: leave the deletion to the loop.
    hide();
    deleteLater();
}

void AccountPopover::resizeEvent(QResizeEvent*) { place(); }

void AccountPopover::place() {
    if (!_anchor) return;
    const QRect a(_anchor->mapTo(window(), QPoint(0, 0)) - mapTo(window(), QPoint(0, 0)), _anchor->size());
    const QSize s = _content->size();
    // Above the anchor when there is room (the card sits at the foot of the side bar), else below.
    _above = a.top() - kPointer - s.height() >= kMargin;
    const int top = _above ? a.top() - kPointer - s.height() : a.bottom() + kPointer;
    const int left = std::clamp(a.center().x() - s.width() / 2, kMargin, std::max(kMargin, width() - s.width() - kMargin));
    _box = QRect(QPoint(left, top), s);
    _pointerTip = QPoint(a.center().x(), _above ? a.top() : a.bottom());
    _content->setGeometry(_box);
    update();
}

void AccountPopover::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 5; ++i) {   // shadow: black 12 %, 4 down, blur 16
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, int(255 * 0.12 / 5)));
        const int g = 2 + i * 3;
        p.drawRoundedRect(QRectF(_box.translated(0, 4)).adjusted(-g, -g, g, g), 12 + g, 12 + g);
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(_box), 12, 12);
    const int x = std::clamp(_pointerTip.x(), _box.left() + 18, _box.right() - 18);
    QPolygonF tri;
    if (_above)
        tri << QPointF(x - kPointer / 2.0 - 2, _box.bottom()) << QPointF(x + kPointer / 2.0 + 2, _box.bottom())
            << QPointF(x, _box.bottom() + kPointer);
    else
        tri << QPointF(x - kPointer / 2.0 - 2, _box.top()) << QPointF(x + kPointer / 2.0 + 2, _box.top())
            << QPointF(x, _box.top() - kPointer);
    path.addPolygon(tri);
    // White in the light look; in the dark one the menus' own panel, with a hairline to part it from the page.
    const bool dark = AppTheme::isDark();
    p.setBrush(dark ? QColor(0x0F172A) : QColor(Qt::white));
    p.setPen(dark ? QPen(QColor(255, 255, 255, 20), 1) : QPen(Qt::NoPen));
    p.drawPath(path.simplified());
}

void AccountPopover::mousePressEvent(QMouseEvent* event) {
    if (!_box.contains(event->position().toPoint())) close();
}

void AccountPopover::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) return close();
    QWidget::keyPressEvent(event);
}
