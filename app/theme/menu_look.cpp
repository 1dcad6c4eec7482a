#include "app/theme/menu_look.h"

#include <QMenu>

using namespace Qt::StringLiterals;

void applyMenuLook(QMenu* menu, bool dark) {
    // Rounded corners need a window without the system's frame and with a see-through background.
    menu->setWindowFlags(menu->windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    menu->setAttribute(Qt::WA_TranslucentBackground);
    static const QString sheet = uR"(
QMenu { background: %1; border: 1px solid %2; border-radius: 14px; padding: 4px; }
QMenu::item { color: %3; background: transparent; min-height: 36px; padding: 0 16px 0 12px; border-radius: 10px;
              font-size: 13px; font-weight: 500; }
QMenu::item:selected { background: %4; }
QMenu::item:disabled { color: %5; }
QMenu::separator { height: 1px; background: %2; margin: 4px 8px; }
QMenu::icon { padding-left: 8px; }
)"_s;
    menu->setStyleSheet(dark ? sheet.arg(u"#0F172A"_s, u"rgba(255,255,255,0.08)"_s, u"#E2E8F0"_s, u"#1E293B"_s, u"#64748B"_s)
                             : sheet.arg(u"#FFFFFF"_s, u"#E2E8F0"_s, u"#334155"_s, u"#F5F9FF"_s, u"#94A3B8"_s));
}
