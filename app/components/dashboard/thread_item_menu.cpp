/*
 * Builds the thread row menu as a transparent layer over the whole overlay host. It paints a main
 * panel, plus a "More" panel beside it when that is open, with places taken from the threadmenu
 * rules. open turns the button's place into rule coordinates, creates the menu and covers the
 * window. resizeEvent places the panel at once, while toggleMore animates it between its old and
 * new place. A click on an entry goes to choose, which emits chosen and closes; a click elsewhere
 * on the layer, or Escape, only closes. Entry lists are recomputed from the target and _docs on
 * every call, never stored.
 */
#include "app/components/dashboard/thread_item_menu.h"

#include "app/services/google_access.h"
#include "app/services/signed_in_user.h"
#include "app/components/dashboard/menu_panel.h"

#include "kit/overlay/overlay.h"
#include "kit/widgets/layout_direction.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

using namespace Qt::StringLiterals;
using threadmenu::Action;

namespace {
QEasingCurve moveCurve() {
    // A cubic ease-out: the panel moves fast at first and settles gently at its new place.
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(0.215, 0.61), QPointF(0.355, 1.0), QPointF(1, 1));
    return c;
}
}  // namespace

ThreadItemMenu* ThreadItemMenu::open(QWidget* button, Target target, bool isDark) {
    QWidget* host = kit::Overlay::hostFor(button);
    // The button's top-left is mapped into host coordinates and paired with its size. On a
    // right-to-left host, ruleButtonPosition then mirrors it.
    auto* menu = new ThreadItemMenu(threadmenu::ruleButtonPosition(QRect(button->mapTo(host, QPoint(0, 0)), button->size()), host->width(), host->layoutDirection()), std::move(target), isDark, host);
    kit::Overlay::coverWindow(button, menu);
    menu->setFocus(Qt::PopupFocusReason);   // so that Escape reaches it
    return menu;
}

namespace {
// The side bar lists threads of others too (joined groups): only the owner's get delete.
bool ownsTarget(const ThreadItemMenu::Target& t) { return t.ownerId.isEmpty() || t.ownerId == signedInUserId(); }
}  // namespace

ThreadItemMenu::ThreadItemMenu(QPoint buttonPos, Target target, bool isDark, QWidget* host)
    : QWidget(host), _button(buttonPos), _target(std::move(target)), _dark(isDark), _docs(google_access::offered()) {
    // The layer outside the panels stays see-through, so the window shows beneath while every
    // click still lands on the menu.
    setAttribute(Qt::WA_TranslucentBackground);
    // Mouse tracking delivers moves without a button held, so the hover highlight can follow the
    // cursor.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    _move.setDuration(260);
    _move.setCurve(moveCurve());
    connect(&_move, &kit::Animation::valueChanged, this, [this] {
        const double t = _move.curved();
        // Interpolates linearly by the eased value t. For example, going from (100,50) to (20,50)
        // at t = 0.5 gives (60,50).
        _pos = QPoint(int(_from.x() + (_to.x() - _from.x()) * t), int(_from.y() + (_to.y() - _from.y()) * t));
        update();
    });
}

void ThreadItemMenu::resizeEvent(QResizeEvent*) {
    // A resize jumps straight to the final place and stops any move. _to is set as well, so the
    // next toggle starts from here.
    _to = _pos = threadmenu::itemMenuPosition(_button, size(), _moreOpen, mainWidth(), moreWidth());
    _move.stop();
}

void ThreadItemMenu::close() {
    // Closing may come from inside this widget's own event handling: leave the deletion to the loop.
    hide();
    deleteLater();
}

// The panels as shown: the rules' left-to-right places, mirrored on a right-to-left window.
int ThreadItemMenu::mainWidth() const {
    return threadmenu::panelWidthFor(this, threadmenu::itemMenuEntries(_target.isPinned, _target.isGroup, ownsTarget(_target)),
                                     threadmenu::kItemMenuWidth);
}

int ThreadItemMenu::moreWidth() const {
    return threadmenu::panelWidthFor(this, threadmenu::morePanelEntries(_target.isGroup, _docs), threadmenu::kMorePanelWidth);
}

QRect ThreadItemMenu::mainPanelRect() const {
    return kit::visualRect(this, threadmenu::panelRect(_pos, mainWidth(),
                                                       int(threadmenu::itemMenuEntries(_target.isPinned, _target.isGroup, ownsTarget(_target)).size())));
}

QRect ThreadItemMenu::morePanelRect() const {
    // The "More" panel sits kMorePanelGap to the right of the main panel in rule coordinates, with
    // the same top, and is mirrored afterwards like the main one.
    return kit::visualRect(this, threadmenu::panelRect(QPoint(_pos.x() + mainWidth() + threadmenu::kMorePanelGap, _pos.y()),
                                                       moreWidth(), int(threadmenu::morePanelEntries(_target.isGroup, _docs).size())));
}

QRect ThreadItemMenu::entryRect(Action action) const {
    const auto main = threadmenu::itemMenuEntries(_target.isPinned, _target.isGroup, ownsTarget(_target));
    for (int i = 0; i < main.size(); ++i)
        if (main[i].action == action) return threadmenu::panelEntryRect(mainPanelRect(), i);
    // While "More" is closed its entries get an empty rectangle, which contains no point, so they
    // cannot be clicked.
    if (!_moreOpen) return {};
    const auto more = threadmenu::morePanelEntries(_target.isGroup, _docs);
    for (int i = 0; i < more.size(); ++i)
        if (more[i].action == action) return threadmenu::panelEntryRect(morePanelRect(), i);
    return {};
}

void ThreadItemMenu::toggleMore() {
    _moreOpen = !_moreOpen;
    // The move starts from wherever the panel is now, so toggling again mid-move reverses
    // smoothly.
    _from = _pos;
    _to = threadmenu::itemMenuPosition(_button, size(), _moreOpen, mainWidth(), moreWidth());
    _move.setValue(0);
    _move.forward();
    update();
}

void ThreadItemMenu::choose(Action action) {
    // "More" only toggles its panel: nothing is emitted and the menu stays open.
    if (action == Action::More) return toggleMore();
    // The target is copied and the menu is guarded because a receiver may close or delete the menu
    // during the emit.
    const Target target = _target;
    QPointer<ThreadItemMenu> self(this);
    Q_EMIT chosen(action, target);   // receivers run the action; the menu goes first, as the user sees it
    if (self) close();
}

void ThreadItemMenu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    std::optional<QPoint> hover;
    if (underMouse()) hover = mapFromGlobal(QCursor::pos());
    threadmenu::paintPanel(p, this, mainPanelRect(), threadmenu::itemMenuEntries(_target.isPinned, _target.isGroup, ownsTarget(_target)), _dark,
                           _target.isPinned, hover);
    if (_moreOpen)
        threadmenu::paintPanel(p, this, morePanelRect(), threadmenu::morePanelEntries(_target.isGroup, _docs), _dark,
                               _target.isPinned, hover);
}

void ThreadItemMenu::mouseMoveEvent(QMouseEvent*) { update(); }

void ThreadItemMenu::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    QList<threadmenu::Entry> all = threadmenu::itemMenuEntries(_target.isPinned, _target.isGroup, ownsTarget(_target));
    // Entries are combined in the same order entryRect searches them: main panel first, then
    // "More".
    if (_moreOpen) all += threadmenu::morePanelEntries(_target.isGroup, _docs);
    for (const auto& e : all)
        if (entryRect(e.action).contains(at)) return choose(e.action);
    // A click inside a panel that hits no entry (its padding) is ignored, not treated as a click
    // outside.
    if (mainPanelRect().contains(at) || (_moreOpen && morePanelRect().contains(at))) return;
    close();   // the transparent layer behind the menu
}

void ThreadItemMenu::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) return close();
    QWidget::keyPressEvent(event);
}
