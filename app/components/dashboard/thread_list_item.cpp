/*
 * Draws one thread row: a rounded highlight when the row is active or hovered, an optional pin
 * glyph, the elided title, and a child dots icon that acts as the row's menu button. Places are
 * computed left to right and mirrored by the kit helpers on right-to-left rows. A left-button
 * release inside the row emits openRequested with the row's location. Clicks on the menu icon are
 * caught by an event filter and become menuRequested instead.
 */
#include "app/components/dashboard/thread_list_item.h"

#include "kit/widgets/layout_direction.h"
#include "kit/widgets/svg_icon.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

ThreadListItem::ThreadListItem(ThreadDoc thread, QString userId, bool isActive, bool isDark, QWidget* parent)
    : QWidget(parent), _thread(std::move(thread)), _userId(std::move(userId)), _active(isActive), _dark(isDark) {
    _menuButton = new kit::SvgIcon(u":/svgs/dashboard/dots.svg"_s, isDark ? QColor::fromRgba(0x8AFFFFFF) : QColor(0x627188),
                                   16, this);
    _menuButton->setFixedSize(24, 24);
    _menuButton->setCursor(Qt::PointingHandCursor);
    // The row filters the icon's mouse events itself, so the icon needs no click signal of its
    // own.
    _menuButton->installEventFilter(this);
    // The title is drawn, not a label: it is what the row says to assistive technology.
    setAccessibleName(title());
    setCursor(Qt::PointingHandCursor);
    // 34 px matches sizeHint, so the list's rows have an even pitch.
    setFixedHeight(34);
    // Without WA_Hover the enter and leave handlers that drive the hover highlight would not be
    // called.
    setAttribute(Qt::WA_Hover);
}

QString ThreadListItem::location() const {
    return threadhistory::rowLocation(_thread.id, owner(), threadhistory::isGroup(_thread.data));
}

void ThreadListItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A 2 px inset at top and bottom turns a 34 px row into a 30 px highlight, so neighbouring
    // highlights never touch.
    const QRectF row = QRectF(rect()).adjusted(0, 2, 0, -2);
    if (_active || _hover) {
        QColor bg = _dark ? QColor(255, 255, 255) : QColor(0xF5F9FF);
        // In light mode, active and hovered rows share one opaque fill; only the dark fill changes
        // alpha between the two.
        if (_dark) bg.setAlphaF(_active ? 0.10 : 0.05);
        p.setPen(Qt::NoPen);
        p.setBrush(bg);
        p.drawRoundedRect(row, 8, 8);
    }
    int x = 10;
    if (threadhistory::isPinned(_thread.data)) {
        const QPixmap pin = kit::SvgIcon::render(u":/svgs/dashboard/pin.svg"_s, QSize(13, 13),
                                                 _dark ? QColor::fromRgba(0x8AFFFFFF) : QColor(0x627188), devicePixelRatioF());
        // Centred vertically: 6.5 is half of the 13 px icon.
        p.drawPixmap(kit::visualRect(this, QRectF(x, row.center().y() - 6.5, 13, 13)), pin, QRectF(pin.rect()));
        // 13 px of icon plus a 6 px gap, so a pinned title starts at 29 instead of 10.
        x += 13 + 6;
    }
    // Placed left to right here; mirrored on a right-to-left row (pin and title from the right, menu at the left).
    const QRect menuAt(width() - 6 - _menuButton->width(), int(row.center().y()) - _menuButton->height() / 2,
                       _menuButton->width(), _menuButton->height());
    // The button is re-placed on every paint, so a resize or a direction change moves it with the
    // next repaint.
    kit::setVisualGeometry(_menuButton, menuAt);
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(_active ? QFont::Medium : QFont::Normal);
    p.setFont(f);
    p.setPen(_dark ? QColor(0xE2E8F0) : QColor(0x1E293B));
    // Example at 240 px wide: the menu starts at 240 - 6 - 24 = 210, so the text gets 210 - 4 - 10
    // = 196 px, or 177 px with a pin.
    const int textW = menuAt.x() - 4 - x;
    p.drawText(kit::visualRect(this, QRect(x, int(row.top()), textW, int(row.height()))), kit::textFlags(this, title()),
               QFontMetrics(f).elidedText(title(), Qt::ElideRight, textW));
}

void ThreadListItem::mouseReleaseEvent(QMouseEvent* event) {
    // The release must fall inside the row, so pressing and then dragging off the row opens
    // nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT openRequested(location());
}

void ThreadListItem::enterEvent(QEnterEvent*) {
    _hover = true;
    update();
}

void ThreadListItem::leaveEvent(QEvent*) {
    _hover = false;
    update();
}

bool ThreadListItem::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _menuButton && event->type() == QEvent::MouseButtonRelease) {
        Q_EMIT menuRequested(this);
        return true;
    }
    // The press is swallowed as well, so no part of the click on the icon reaches the row itself.
    if (watched == _menuButton && event->type() == QEvent::MouseButtonPress) return true;
    return QWidget::eventFilter(watched, event);
}
