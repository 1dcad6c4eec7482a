#include "app/theme/theme_change.h"

#include "app/theme/app_theme.h"

#include <QEvent>
#include <QWidget>

bool darknessChanged(const QEvent* event, bool& dark) {
    if (event->type() != QEvent::PaletteChange && event->type() != QEvent::ParentChange) return false;
    const bool now = AppTheme::isDark();
    if (now == dark) return false;
    dark = now;
    return true;
}

namespace {

// Restyles its widget when the program's look turns light or dark (every widget hears of it as a
// palette change, also one with a style sheet of its own).
class LookFollower : public QObject {
public:
    LookFollower(QWidget* widget, std::function<void(bool)> restyle)
        : QObject(widget), _restyle(std::move(restyle)), _dark(AppTheme::isDark()) {
        widget->installEventFilter(this);
        _restyle(_dark);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && darknessChanged(event, _dark)) _restyle(_dark);
        return false;
    }

private:
    std::function<void(bool)> _restyle;
    bool _dark;
};

}  // namespace

void followLook(QWidget* widget, std::function<void(bool dark)> restyle) {
    if (widget) new LookFollower(widget, std::move(restyle));
}
