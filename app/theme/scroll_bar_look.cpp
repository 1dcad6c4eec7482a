#include "app/theme/scroll_bar_look.h"

#include "app/theme/app_theme.h"

#include <QEvent>
#include <QScrollBar>

using namespace Qt::StringLiterals;

namespace {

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

// Restyles its bar when the program's look changes.
class Follower : public QObject {
public:
    explicit Follower(QScrollBar* bar) : QObject(bar), _bar(bar), _dark(AppTheme::isDark()) {
        bar->installEventFilter(this);
        style(bar, _dark);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _bar && event->type() == QEvent::PaletteChange && AppTheme::isDark() != _dark) {
            _dark = AppTheme::isDark();
            style(_bar, _dark);
        }
        return false;
    }

private:
    QScrollBar* _bar;
    bool _dark;
};

}  // namespace

void applyScrollBarLook(QScrollBar* bar) {
    if (!bar || bar->findChild<Follower*>(QString(), Qt::FindDirectChildrenOnly)) return;
    new Follower(bar);
}
