/*
 * Draws a rounded notification card at the bottom right of the primary screen. The constructor
 * sizes it to the word-wrapped title and body and starts its timer. paintEvent draws the same text
 * with the same fonts and gap. A left click, or the timer, closes the card, and closing deletes
 * it.
 */
#include "plugins/messaging/host/notification_popup.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>

namespace plugins::messaging {
namespace {
constexpr int kWidth = 360;
constexpr int kPadding = 16;
constexpr int kRadius = 14;
}  // namespace

// A frameless, always-on-top tooltip window with no parent, so it stands alone on the screen.
NotificationPopup::NotificationPopup(const QString& title, const QString& body, std::function<void()> onClicked)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      _title(title),
      _body(body),
      _onClicked(std::move(onClicked)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    // Appearing must not take focus from whatever window the user is in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setCursor(Qt::PointingHandCursor);
    QFont titleFont = font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() + 1);
    const QFontMetrics tm(titleFont), bm(font());
    const int textWidth = kWidth - 2 * kPadding;
    // The tall 1000-pixel box lets word wrap decide the height at the fixed text width of 328
    // pixels.
    const int titleH = tm.boundingRect(QRect(0, 0, textWidth, 1000), Qt::TextWordWrap, _title).height();
    const int bodyH = _body.isEmpty() ? 0 : bm.boundingRect(QRect(0, 0, textWidth, 1000), Qt::TextWordWrap, _body).height();
    // With a title 20 high and a body 40 high, the height is 32 + 20 + 6 + 40 = 98. It never
    // exceeds 220, and text beyond that is cut off.
    setFixedSize(kWidth, qMin(220, kPadding * 2 + titleH + (bodyH ? 6 + bodyH : 0)));
    // Closes after kShowMs (8000 ms) even if never clicked. Because of WA_DeleteOnClose, closing
    // also deletes the widget.
    QTimer::singleShot(kShowMs, this, &QWidget::close);
}

void NotificationPopup::present() {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Kept 16 pixels from the edges of the available area, which leaves out the space the
        // desktop reserves. Without a primary screen, the card shows wherever Qt places it.
        move(area.right() - width() - 16, area.bottom() - height() - 16);
    }
    show();
}

void NotificationPopup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The half-pixel inset keeps the 1-pixel border stroke inside the widget.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    p.fillPath(card, QColor(0x0F, 0x17, 0x2A, 240));
    p.setPen(QPen(QColor(0xFF, 0xFF, 0xFF, 40), 1));
    p.drawPath(card);
    // A 4-pixel strip down the left edge, stopping short of the rounded corners.
    p.fillRect(QRect(0, kRadius, 4, height() - 2 * kRadius), QColor(0x32, 0x7E, 0xFA));
    // This must match the constructor's title font, or the measured height no longer fits the
    // drawn text.
    QFont titleFont = font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() + 1);
    const QRect textArea = rect().adjusted(kPadding, kPadding, -kPadding, -kPadding);
    p.setFont(titleFont);
    p.setPen(Qt::white);
    QRect used;
    p.drawText(textArea, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, _title, &used);
    if (!_body.isEmpty()) {
        p.setFont(font());
        p.setPen(QColor(0xFF, 0xFF, 0xFF, 0xB3));
        // Starts 6 pixels under the title's actual drawn height, the same gap the constructor
        // reserved.
        p.drawText(textArea.adjusted(0, used.height() + 6, 0, 0), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, _body);
    }
}

void NotificationPopup::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // The callback runs before close, while the widget still exists.
        if (_onClicked) _onClicked();
        close();
    }
}

}  // namespace plugins::messaging
