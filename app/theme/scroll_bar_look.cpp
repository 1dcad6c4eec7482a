/*
 * Gives a scroll bar a thin style sheet with a transparent track, whose handle colour depends on
 * darkness, restyled through followLook on each light/dark turn.
 */
#include "app/theme/scroll_bar_look.h"

#include "app/theme/theme_change.h"

#include <QVariant>
#include <QScrollBar>

using namespace Qt::StringLiterals;

namespace {

constexpr const char* kStyled = "vornixScrollBarLook";

void style(QScrollBar* bar, bool dark) {
    bar->setStyleSheet(
        u"QScrollBar:vertical { background: transparent; width: 6px; margin: 2px 0; }"
        u"QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 24px; }"
        u"QScrollBar:horizontal { background: transparent; height: 6px; margin: 0 2px; }"
        u"QScrollBar::handle:horizontal { background: %1; border-radius: 3px; min-width: 24px; }"
        u"QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
        u"QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"_s.arg(
            dark ? u"rgba(255,255,255,0.16)"_s : u"rgba(0,0,0,0.16)"_s));
}

}  // namespace

void applyScrollBarLook(QScrollBar* bar) {
    // A dynamic property marks bars already styled, so repeated calls install only one follower; a
    // null bar is ignored.
    if (!bar || bar->property(kStyled).toBool()) return;
    bar->setProperty(kStyled, true);
    followLook(bar, [bar](bool dark) { style(bar, dark); });
}
