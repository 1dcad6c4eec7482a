#include "app/components/dashboard/thread_item_menu.h"
#include "app/components/dashboard/dashboard_texts.h"

#include "kit/overlay/overlay.h"
#include "kit/widgets/svg_icon.h"

#include <QMouseEvent>
#include <QPainter>

using namespace Qt::StringLiterals;
using threadmenu::Action;

namespace {
constexpr int kPad = 4;
constexpr int kEntryH = 36;

QString iconFor(Action a, bool pinned) {
    switch (a) {
        case Action::TogglePin: return pinned ? u":/svgs/dashboard/pin_off.svg"_s : u":/svgs/dashboard/pin.svg"_s;
        case Action::Rename: return u":/svgs/dashboard/edit.svg"_s;
        case Action::ManageLink: return u":/svgs/dashboard/link.svg"_s;
        case Action::Leave: return u":/svgs/dashboard/log_out.svg"_s;
        case Action::Invite: return u":/svgs/dashboard/user_plus.svg"_s;
        case Action::Delete: return u":/svgs/dashboard/trash.svg"_s;
        case Action::More: return u":/svgs/dashboard/chevron_right.svg"_s;
        case Action::Members: return u":/svgs/dashboard/users.svg"_s;
        case Action::Files: return u":/svgs/dashboard/folder.svg"_s;
        case Action::OpenInDocs: return u":/svgs/dashboard/docs.svg"_s;
        case Action::DownloadPdf: return u":/svgs/dashboard/download.svg"_s;
        case Action::Share: return u":/svgs/dashboard/share.svg"_s;
    }
    return {};
}

QString labelFor(const QWidget* context, const threadmenu::Entry& e) {
    return e.fixedText ? e.textKey : dashboardText(context, e.textKey);
}

QEasingCurve moveCurve() {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(0.215, 0.61), QPointF(0.355, 1.0), QPointF(1, 1));
    return c;
}
}  // namespace

ThreadItemMenu* ThreadItemMenu::open(QWidget* button, Target target, bool isDark) {
    kit::Overlay* overlay = kit::Overlay::of(button);
    QWidget* host = overlay ? overlay->host() : button->window();
    const QPoint pos = button->mapTo(host, QPoint(0, 0));
    auto* menu = new ThreadItemMenu(pos, std::move(target), isDark, host);
    if (overlay) {
        overlay->insert(menu, kit::Overlay::Layer::Modal, [](const QSize& size, QWidget*) { return QRect(QPoint(), size); });
    } else {
        menu->setGeometry(host->rect());
        menu->show();
        menu->raise();
    }
    return menu;
}

ThreadItemMenu::ThreadItemMenu(QPoint buttonPos, Target target, bool isDark, QWidget* host)
    : QWidget(host), _button(buttonPos), _target(std::move(target)), _dark(isDark) {
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    _move.setDuration(260);
    _move.setCurve(moveCurve());
    connect(&_move, &kit::Animation::valueChanged, this, [this] {
        const double t = _move.curved();
        _pos = QPoint(int(_from.x() + (_to.x() - _from.x()) * t), int(_from.y() + (_to.y() - _from.y()) * t));
        update();
    });
}

void ThreadItemMenu::resizeEvent(QResizeEvent*) {
    _to = _pos = threadmenu::itemMenuPosition(_button, size(), _moreOpen);
    _move.stop();
}

void ThreadItemMenu::close() {
    // Closing may come from inside this widget's own event handling: leave the deletion to the loop.
    hide();
    deleteLater();
}

QRect ThreadItemMenu::mainPanelRect() const {
    const int n = int(threadmenu::itemMenuEntries(_target.isPinned, _target.isGroup).size());
    return {_pos, QSize(threadmenu::kItemMenuWidth, n * kEntryH + 2 * kPad)};
}

QRect ThreadItemMenu::morePanelRect() const {
    const int n = int(threadmenu::morePanelEntries(_target.isGroup).size());
    return {QPoint(_pos.x() + threadmenu::kItemMenuWidth + threadmenu::kMorePanelGap, _pos.y()),
            QSize(threadmenu::kMorePanelWidth, n * kEntryH + 2 * kPad)};
}

QRect ThreadItemMenu::entryRect(Action action) const {
    const auto main = threadmenu::itemMenuEntries(_target.isPinned, _target.isGroup);
    for (int i = 0; i < main.size(); ++i)
        if (main[i].action == action) {
            const QRect p = mainPanelRect();
            return {p.left() + kPad, p.top() + kPad + i * kEntryH, p.width() - 2 * kPad, kEntryH};
        }
    if (!_moreOpen) return {};
    const auto more = threadmenu::morePanelEntries(_target.isGroup);
    for (int i = 0; i < more.size(); ++i)
        if (more[i].action == action) {
            const QRect p = morePanelRect();
            return {p.left() + kPad, p.top() + kPad + i * kEntryH, p.width() - 2 * kPad, kEntryH};
        }
    return {};
}

void ThreadItemMenu::toggleMore() {
    _moreOpen = !_moreOpen;
    _from = _pos;
    _to = threadmenu::itemMenuPosition(_button, size(), _moreOpen);
    _move.setValue(0);
    _move.forward();
    update();
}

void ThreadItemMenu::choose(Action action) {
    if (action == Action::More) return toggleMore();
    const Target target = _target;
    QPointer<ThreadItemMenu> self(this);
    Q_EMIT chosen(action, target);   // receivers run the action; the menu goes first, as the user sees it
    if (self) close();
}

void ThreadItemMenu::paintPanel(QPainter& p, const QRect& panel, const QList<threadmenu::Entry>& entries) const {
    for (int i = 0; i < 4; ++i) {   // shadow: 4 down, blur 16
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, _dark ? 22 : 8));
        const int g = 2 + i * 3;
        p.drawRoundedRect(QRectF(panel.translated(0, 4)).adjusted(-g, -g, g, g), 16 + g, 16 + g);
    }
    p.setPen(QPen(_dark ? QColor(255, 255, 255, 20) : QColor(0xE2E8F0), 1));
    p.setBrush(_dark ? QColor(0x0F172A) : QColor(Qt::white));
    p.drawRoundedRect(QRectF(panel).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(QFont::Medium);
    p.setFont(f);
    for (int i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        const QRect r = entryRect(e.action);
        const QColor fg = e.danger ? QColor(0xEF4444) : (_dark ? QColor(0xE2E8F0) : QColor(0x334155));
        if (r.contains(mapFromGlobal(QCursor::pos())) && underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(_dark ? QColor(0x1E293B) : (e.danger ? QColor(0xFEF2F2) : QColor(0xF5F9FF)));
            p.drawRoundedRect(r, 10, 10);
        }
        const QPixmap icon = kit::SvgIcon::render(iconFor(e.action, _target.isPinned), QSize(16, 16), fg, devicePixelRatioF());
        p.drawPixmap(QRectF(r.left() + 10, r.center().y() - 7.75, 15.5, 15.5), icon, QRectF(icon.rect()));
        p.setPen(fg);
        const QRect text = r.adjusted(10 + 16 + 10, 0, -10, 0);
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(f).elidedText(labelFor(this, e), Qt::ElideRight, text.width()));
    }
}

void ThreadItemMenu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintPanel(p, mainPanelRect(), threadmenu::itemMenuEntries(_target.isPinned, _target.isGroup));
    if (_moreOpen) paintPanel(p, morePanelRect(), threadmenu::morePanelEntries(_target.isGroup));
}

void ThreadItemMenu::mouseMoveEvent(QMouseEvent*) { update(); }

void ThreadItemMenu::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    QList<threadmenu::Entry> all = threadmenu::itemMenuEntries(_target.isPinned, _target.isGroup);
    if (_moreOpen) all += threadmenu::morePanelEntries(_target.isGroup);
    for (const auto& e : all)
        if (entryRect(e.action).contains(at)) return choose(e.action);
    if (mainPanelRect().contains(at) || (_moreOpen && morePanelRect().contains(at))) return;
    close();   // the transparent layer behind the menu
}
