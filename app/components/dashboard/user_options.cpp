/*
 * Draws the account menu as one painted widget: a centred avatar, the name and an optional e-mail
 * line, then one row per entry of the static entries() list with its icon and translated label.
 * Row geometry comes from entryRect, which painting, hover tracking and click handling all share,
 * so a change there moves drawing and hit testing together. Mouse moves track the hovered row for
 * its highlight and cursor, and a release over a row calls choose, which emits chosen with that
 * row's index.
 */
#include "app/components/dashboard/user_options.h"
#include "app/components/dashboard/dashboard_texts.h"

#include "app/components/user_avatar.h"
#include "app/theme/app_theme.h"
#include "kit/overlay/size_units.h"
#include "kit/widgets/layout_direction.h"
#include "kit/widgets/svg_icon.h"

#include <QMouseEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

// Built once on first call and shared by every menu. The indices into this list are what chosen,
// entryText and entryRect use.
const QList<UserOptions::LinkOption>& UserOptions::entries() {
    static const QList<LinkOption> all = {
        {u"help_support"_s, u":/svgs/dashboard/help.svg"_s, u"/app/settings/support"_s},
        {u"settings"_s, u":/svgs/dashboard/settings.svg"_s, u"/app/settings/general"_s},
        {u"log_out"_s, u":/svgs/dashboard/log_out.svg"_s, u"/auth"_s},
    };
    return all;
}

UserOptions::UserOptions(const AccountSnapshot& account, QWidget* parent)
    : QWidget(parent), _values(accountvalues::menu(account)) {
    _avatar = new UserAvatar(_values.photoUrl, _values.name, this);
    setMouseTracking(true);
    // Falls back to a fixed reference size when kit::SizeUnits has none. With 1024 x 900 the width
    // is max(190, 194) = 194.
    const QSize ref = kit::SizeUnits::referenceSize().isValid() ? kit::SizeUnits::referenceSize() : QSize(1024, 900);
    // 19 % of the window's width by 31 % of its height, but never smaller than its content.
    const int w = std::max(190, int(ref.width() * 0.19));
    // The height is the header, a 12-pixel gap and three rows, or 31 % of the reference height if
    // that is larger. With 1024 x 900 and an e-mail, a row is max(32, 37) = 37 and the content is
    // 88 + 12 + 111 = 211, so 279 wins.
    const int h = std::max(headerHeight() + 12 + 3 * rowHeight() + 16, int(ref.height() * 0.31));
    setFixedSize(w, h);
}

// index must be a valid position in entries().
QString UserOptions::entryText(int index) const { return dashboardText(this, entries()[index].labelKey); }

int UserOptions::rowHeight() const {
    const QSize ref = kit::SizeUnits::referenceSize().isValid() ? kit::SizeUnits::referenceSize() : QSize(1024, 900);
    return std::max(32, int(ref.height() * 0.042));
}

int UserOptions::headerHeight() const { return 40 + 12 + 20 + (_values.email.isEmpty() ? 0 : 16); }

QRect UserOptions::entryRect(int index) const {
    const int total = headerHeight() + 12 + 3 * rowHeight();
    // The header and rows are centred vertically as one block, so the first row starts below the
    // header and its 12-pixel gap. Each row is inset 12 pixels on both sides.
    const int top = (height() - total) / 2 + headerHeight() + 12;
    return {12, top + index * rowHeight(), width() - 24, rowHeight()};
}

void UserOptions::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int total = headerHeight() + 12 + 3 * rowHeight();
    // Uses the same centring as entryRect, so the drawn rows line up with the hit-tested ones.
    int y = (height() - total) / 2;
    // The avatar child widget is placed during painting, centred horizontally at the top of the
    // block.
    _avatar->move((width() - _avatar->width()) / 2, y);
    y += 40 + 12;
    QFont nf = font();
    nf.setPixelSize(15);
    nf.setWeight(QFont::Medium);
    p.setFont(nf);
    const bool dark = AppTheme::isDark();
    p.setPen(dark ? QColor(0xE2E8F0) : QColor(0x444B55));
    p.drawText(QRect(8, y, width() - 16, 20), Qt::AlignCenter,
               QFontMetrics(nf).elidedText(_values.name, Qt::ElideRight, width() - 16));
    y += 20;
    if (!_values.email.isEmpty()) {
        QFont ef = font();
        ef.setPixelSize(12);
        p.setFont(ef);
        p.setPen(dark ? QColor(0x94A3B8) : QColor(0xA7AAAE));
        p.drawText(QRect(8, y, width() - 16, 16), Qt::AlignCenter,
                   QFontMetrics(ef).elidedText(_values.email, Qt::ElideRight, width() - 16));
    }
    QFont lf = font();
    lf.setPixelSize(14);
    p.setFont(lf);
    const QSize ref = kit::SizeUnits::referenceSize().isValid() ? kit::SizeUnits::referenceSize() : QSize(1024, 900);
    // The space between icon and label is 0.5 % of the reference width, but at least 6 pixels.
    const int gap = std::max(6, int(ref.width() * 0.005));
    for (int i = 0; i < entries().size(); ++i) {
        const QRect r = entryRect(i);
        if (i == _hover) {
            p.setPen(Qt::NoPen);
            p.setBrush(dark ? QColor(0x1E293B) : QColor(0xF5F9FF));
            p.drawRoundedRect(r, 8, 8);
        }
        const QColor ink = dark ? QColor(0xCBD5E1) : QColor(0x627188);
        const QPixmap icon = kit::SvgIcon::render(entries()[i].icon, QSize(20, 20), ink, devicePixelRatioF());
        // Icon and label rectangles are computed left to right and then passed through
        // kit::visualRect with this widget. The label's alignment flags come from kit::textFlags.
        p.drawPixmap(kit::visualRect(this, QRect(r.left() + 8, r.center().y() - 10, 20, 20)), icon);
        p.setPen(ink);
        const QString label = entryText(i);
        p.drawText(kit::visualRect(this, r.adjusted(8 + 20 + gap, 0, 0, 0)), kit::textFlags(this, label), label);
    }
}

void UserOptions::mouseMoveEvent(QMouseEvent* event) {
    int hover = -1;
    for (int i = 0; i < entries().size(); ++i)
        if (entryRect(i).contains(event->position().toPoint())) hover = i;
    // The repaint and cursor change happen only when the hovered row changes, not on every move.
    if (hover != _hover) {
        _hover = hover;
        setCursor(hover >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
}

void UserOptions::leaveEvent(QEvent*) {
    // Leaving the widget clears the highlight.
    _hover = -1;
    update();
}

void UserOptions::mouseReleaseEvent(QMouseEvent* event) {
    for (int i = 0; i < entries().size(); ++i)
        if (entryRect(i).contains(event->position().toPoint())) return choose(i);
}

// choose only emits chosen. Callers can use it to trigger an entry as if its row were clicked.
void UserOptions::choose(int index) { Q_EMIT chosen(index); }
