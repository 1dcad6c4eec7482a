/*
 * Styles Qt's pop-up lists and menu bars with style sheets built from two fixed colour sets,
 * rounding corners only where see-through windows show. A menu gets its sheet once, in the
 * darkness it is given. A menu bar and a drop-down field follow the look through followLook. A
 * drop-down's list is restyled from an event filter on its pop-up container each time that
 * container shows, so it takes the look in force when it opens. showTextFieldMenu lets an
 * application-wide filter replace a plain line edit's context menu with a styled one.
 */
#include "app/theme/menu_look.h"

#include "app/theme/app_theme.h"
#include "app/theme/theme_change.h"
#include "kit/widgets/see_through_windows.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStyledItemDelegate>

using namespace Qt::StringLiterals;

namespace {

// The five colour strings a list or menu sheet needs: panel fill, border (also separators), entry
// text, selected or hovered entry fill, and disabled text.
struct ListColours {
    QString panel, border, text, selected, disabled;
};

// Only two sets exist, chosen by darkness alone; the strings go straight into style sheets, so
// each must be a valid sheet colour value.
ListColours coloursFor(bool dark) {
    if (dark) return {u"#0F172A"_s, u"rgba(255,255,255,0.08)"_s, u"#E2E8F0"_s, u"#1E293B"_s, u"#64748B"_s};
    return {u"#FFFFFF"_s, u"#E2E8F0"_s, u"#334155"_s, u"#F5F9FF"_s, u"#94A3B8"_s};
}

// Draws a drop-down as the program's field (rounded, in the look's field colours, following the look)
// and restyles its list each time it opens, in the look in force then.
class ComboListLook : public QObject {
public:
    // Parented to the box, so the filter goes with it. The box's own field style is installed now
    // and again on each light/dark turn; the list is styled separately in style().
    ComboListLook(QComboBox* box, QWidget* container) : QObject(box), _box(box) {
        container->installEventFilter(this);
        followLook(box, [box](bool dark) {
            box->setStyleSheet(u"QComboBox { border: 1px solid %1; border-radius: 12px; padding: 0 14px; background: %2; color: %3; }"
                               u" QComboBox::drop-down { border: none; width: 28px; }"_s.arg(
                                   dark ? u"#334155"_s : u"#E2E8F0"_s, dark ? u"#0F172A"_s : u"#FFFFFF"_s,
                                   dark ? u"#FFFFFF"_s : u"#0F131A"_s));
        });
    }
    // Styling on Show, and not only at construction, lets a list opened after a look change take
    // the new colours; the event is never consumed.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) style();
        return false;
    }
    void style() {
        // The container is made see-through and given a 14px radius only when see-through windows
        // show; otherwise it gets radius 0, so no black corners appear around a rounded panel.
        const bool round = kit::seeThroughWindowsShow();
        const ListColours c = coloursFor(AppTheme::isDark());
        QWidget* container = _box->view()->parentWidget();
        container->setAttribute(Qt::WA_TranslucentBackground, round);
        container->setStyleSheet(u"QFrame { background: %1; border: 1px solid %2; border-radius: %3px; }"_s.arg(
            c.panel, c.border, round ? u"14"_s : u"0"_s));
        // The view is transparent so the container's rounded panel shows through; %1 is set as the
        // text colour in all three rules so hover and selection keep it.
        _box->view()->setStyleSheet(
            u"QAbstractItemView { background: transparent; border: none; padding: 4px; outline: 0; color: %1; }"
            u"QAbstractItemView::item { min-height: 36px; padding: 0 12px; border-radius: 10px; color: %1; }"
            u"QAbstractItemView::item:selected, QAbstractItemView::item:hover { background: %2; color: %1; }"_s.arg(
                c.text, c.selected));
    }

private:
    QComboBox* _box;
};

}  // namespace

// Styles once with the given darkness: a menu does not follow a later look change unless a caller
// restyles it, as applyMenuBarLook does for its menus.
void applyMenuLook(QMenu* menu, bool dark) {
    // Rounded corners need a window without the system's frame and with a see-through background,
    // which only a compositing desktop shows as such (else the corners are black squares).
    const bool round = kit::seeThroughWindowsShow();
    menu->setWindowFlags(menu->windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    menu->setAttribute(Qt::WA_TranslucentBackground, round);
    // Built once. %2 serves both the border and the separator and %6 is the corner radius; arg()
    // fills placeholders by number, so the six values below map to %1 to %6.
    static const QString sheet = uR"(
QMenu { background: %1; border: 1px solid %2; border-radius: %6px; padding: 4px; }
QMenu::item { color: %3; background: transparent; min-height: 36px; padding: 0 16px 0 12px; border-radius: 10px;
              font-size: 13px; font-weight: 500; }
QMenu::item:selected { background: %4; }
QMenu::item:disabled { color: %5; }
QMenu::separator { height: 1px; background: %2; margin: 4px 8px; }
QMenu::icon { padding-left: 8px; }
)"_s;
    const ListColours c = coloursFor(dark);
    menu->setStyleSheet(sheet.arg(c.panel, c.border, c.text, c.selected, c.disabled, round ? u"14"_s : u"0"_s));
}

// A dynamic property marks the bar, so repeated calls install only one follower; a null bar is
// ignored.
void applyMenuBarLook(QMenuBar* bar) {
    constexpr const char* kStyled = "vornixMenuBarLook";
    if (!bar || bar->property(kStyled).toBool()) return;
    bar->setProperty(kStyled, true);
    followLook(bar, [bar](bool dark) {
        const ListColours c = coloursFor(dark);
        bar->setStyleSheet(u"QMenuBar { background: %1; color: %2; border-bottom: 1px solid %3; }"
                           u"QMenuBar::item { background: transparent; color: %2; padding: 3px 10px; border-radius: 6px; }"
                           u"QMenuBar::item:selected, QMenuBar::item:pressed { background: %4; }"_s.arg(
                               AppTheme::current().appBarBackground.name(), c.text, AppTheme::current().outline.name(),
                               c.selected));
        // The bar's child menus are restyled in the new darkness at each change; a menu added
        // later gets the menu look only at the next change.
        for (QMenu* menu : bar->findChildren<QMenu*>()) applyMenuLook(menu, dark);
    });
}

// The list container is the view's parent widget; the list is styled at once here and again
// whenever that container shows.
void applyMenuLook(QComboBox* box) {
    // The item rules of a style sheet reach the list only through a styled delegate.
    box->setItemDelegate(new QStyledItemDelegate(box));
    (new ComboListLook(box, box->view()->parentWidget()))->style();
}

// Only ContextMenu events are answered; returning true tells the caller's filter the event is
// consumed, so Qt shows no default menu.
bool showTextFieldMenu(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ContextMenu) return false;
    auto* field = qobject_cast<QLineEdit*>(watched);
    // A spin box's or drop-down's field keeps its owner's menu; a field with a menu of its own keeps it.
    if (!field || field->contextMenuPolicy() != Qt::DefaultContextMenu ||
        qobject_cast<QAbstractSpinBox*>(field->parentWidget()) || qobject_cast<QComboBox*>(field->parentWidget()))
        return false;
    // The standard menu is a new object; WA_DeleteOnClose frees it once it closes, since popup()
    // returns at once.
    QMenu* menu = field->createStandardContextMenu();
    applyMenuLook(menu, AppTheme::isDark());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The type was checked to be ContextMenu above, so the cast to QContextMenuEvent holds.
    menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
    event->accept();
    return true;
}
