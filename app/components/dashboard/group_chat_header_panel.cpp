#include "app/components/dashboard/group_chat_header_panel.h"

#include "app/components/dashboard/menu_panel.h"
#include "app/services/google_access.h"
#include "kit/overlay/overlay.h"
#include "kit/widgets/layout_direction.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

GroupChatHeaderPanel* GroupChatHeaderPanel::open(QWidget* button, bool isGroup, bool isOwner, bool isDark) {
    QWidget* host = kit::Overlay::hostFor(button);
    auto* panel = new GroupChatHeaderPanel(threadmenu::ruleButtonPosition(QRect(button->mapTo(host, QPoint(0, 0)), button->size()), host->width(), host->layoutDirection()), isGroup, isOwner, isDark, host);
    kit::Overlay::coverWindow(button, panel);
    panel->setFocus(Qt::PopupFocusReason);   // so that Escape reaches it
    return panel;
}

GroupChatHeaderPanel::GroupChatHeaderPanel(QPoint buttonPos, bool isGroup, bool isOwner, bool isDark, QWidget* host)
    : QWidget(host), _button(buttonPos), _group(isGroup), _dark(isDark),
      _entries(threadmenu::headerMenuEntries(isGroup, isOwner, google_access::offered())) {
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

void GroupChatHeaderPanel::close() {
    // Closing may come from inside this widget's own event handling: leave the deletion to the loop.
    hide();
    deleteLater();
}

QRect GroupChatHeaderPanel::panelRect() const {
    // Placed from the window's size now, so a window resized while the menu is open keeps it inside.
    // Mirrored back on a right-to-left window (the rules see the button in a mirror).
    const int width = threadmenu::panelWidthFor(this, _entries, threadmenu::kHeaderMenuWidth);
    return kit::visualRect(this, threadmenu::panelRect(threadmenu::headerMenuPosition(_button, size(), _group, width),
                                                       width, int(_entries.size())));
}

QRect GroupChatHeaderPanel::entryRect(threadmenu::Action action) const {
    for (int i = 0; i < _entries.size(); ++i)
        if (_entries[i].action == action) return threadmenu::panelEntryRect(panelRect(), i);
    return {};
}

void GroupChatHeaderPanel::choose(threadmenu::Action action) {
    close();   // the menu goes first, as the user sees it; the action runs after (deletion waits for the loop)
    Q_EMIT chosen(action);
}

void GroupChatHeaderPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    std::optional<QPoint> hover;
    if (underMouse()) hover = mapFromGlobal(QCursor::pos());
    threadmenu::paintPanel(p, this, panelRect(), _entries, _dark, false, hover);
}

void GroupChatHeaderPanel::mouseMoveEvent(QMouseEvent*) { update(); }

void GroupChatHeaderPanel::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    for (int i = 0; i < _entries.size(); ++i)
        if (threadmenu::panelEntryRect(panelRect(), i).contains(at)) return choose(_entries[i].action);
    if (panelRect().contains(at)) return;
    close();   // the transparent layer behind the menu
}

void GroupChatHeaderPanel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) return close();
    QWidget::keyPressEvent(event);
}
