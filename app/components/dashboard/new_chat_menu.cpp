/*
 * A 24-by-24 button paints a plus over a rounded hover background. On mouse release it pops up a
 * fresh menu of two actions, which report the choice through chosen.
 */
#include "app/components/dashboard/new_chat_menu.h"
#include "app/components/dashboard/dashboard_texts.h"
#include "app/theme/app_theme.h"
#include "app/theme/menu_look.h"

#include "kit/widgets/svg_icon.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

using namespace Qt::StringLiterals;

NewChatMenuButton::NewChatMenuButton(QWidget* parent) : QWidget(parent) {
    setFixedSize(24, 24);
    setCursor(Qt::PointingHandCursor);
    // It draws only a plus: its name says what its menu offers.
    setAccessibleName(dashboardText(this, u"new_group_chat") + u" / "_s + dashboardText(this, u"new_private_chat"));
}

void NewChatMenuButton::paintEvent(QPaintEvent*) {
    // In the look in force: a change of look reaches every widget as a palette change, which repaints.
    const bool dark = AppTheme::isDark();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(dark ? QColor(255, 255, 255, 20) : QColor(0xF1F5F9));
        p.drawRoundedRect(rect(), 6, 6);
    }
    const QPixmap plus = kit::SvgIcon::render(u":/svgs/dashboard/plus.svg"_s, QSize(16, 16),
                                              dark ? QColor::fromRgba(0xB3FFFFFF) : QColor(0x627188), devicePixelRatioF());
    p.drawPixmap(QRect(4, 4, 16, 16), plus);
}

// A mouse release on the button opens the menu, whichever mouse button was used.
void NewChatMenuButton::mouseReleaseEvent(QMouseEvent*) { openMenu(); }

void NewChatMenuButton::openMenu() {
    auto* menu = new QMenu(this);
    // The menu is parented to the button and deleted when it closes, so each opening builds a new
    // menu.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    applyMenuLook(menu, AppTheme::isDark());
    const QColor tint = AppTheme::isDark() ? QColor(0xE2E8F0) : QColor(0x334155);
    // The actions check this guard before emitting, so a choice made after the button is destroyed
    // emits nothing.
    QPointer<NewChatMenuButton> self(this);
    menu->addAction(QIcon(kit::SvgIcon::render(u":/svgs/dashboard/group_chat.svg"_s, QSize(16, 16), tint, devicePixelRatioF())),
                    dashboardText(this, u"new_group_chat"), this, [self] {
                        if (self) Q_EMIT self->chosen(u"new_group"_s);
                    });
    menu->addAction(QIcon(kit::SvgIcon::render(u":/svgs/dashboard/private_chat.svg"_s, QSize(16, 16), tint, devicePixelRatioF())),
                    dashboardText(this, u"new_private_chat"), this, [self] {
                        if (self) Q_EMIT self->chosen(u"new_private"_s);
                    });
    const QRect button(mapToGlobal(QPoint(0, 0)), size());
    QPoint at = anchorRect(button).bottomLeft();
    // Right to left the menu hangs from the mirrored corner: its right edge 10 past the button's.
    if (isRightToLeft()) at.setX(button.right() + 10 + 1 - menu->sizeHint().width());
    menu->popup(at);
}
