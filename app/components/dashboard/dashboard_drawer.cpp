/*
 * Builds the wide side bar: a header with the logo and collapse icon, five navigation rows, the
 * live thread history, and a foot holding either the account card or the guest card. Clicks on the
 * collapse icon, the projects plus icon and each row come through this widget's event filter,
 * which routes them to activate or the collapse callback. The history list, the new-chat menu and
 * the account card are wired by signals instead. Most actions emit closeDrawerRequested before
 * their own request, so a narrow window's drawer closes before navigation or a dialog. setAccount
 * stores the account and reruns updateForAccount, which the constructor also calls once.
 */
#include "app/components/dashboard/dashboard_drawer.h"
#include "app/components/dashboard/dashboard_texts.h"

#include "app/components/dashboard/anonymous_user.h"
#include "app/components/dashboard/thread_history_feed.h"
#include "app/components/dashboard/thread_history_list.h"
#include "app/components/dashboard/thread_item_menu.h"
#include "app/components/dashboard/thread_list_item.h"
#include "app/components/dashboard/thread_menu_actions.h"
#include "app/components/dashboard/user_info_ui.h"
#include "app/components/dashboard/new_chat_menu.h"
#include "app/services/vornbook_service.h"
#include "kit/overlay/size_units.h"
#include "kit/widgets/elided_label.h"
#include "kit/widgets/layout_direction.h"
#include "kit/widgets/svg_icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
QColor iconColour(bool dark) { return dark ? QColor::fromRgba(0xB3FFFFFF) : QColor(0x627188); }
QColor labelColour(bool dark) { return dark ? QColor(Qt::white) : QColor(0x627188); }
}  // namespace

DashboardDrawer::DashboardDrawer(QString userId, bool isDark, std::function<void()> onNewChat,
                                 std::function<void()> onCollapse, QWidget* parent)
    : QWidget(parent), _userId(std::move(userId)), _dark(isDark), _onNewChat(std::move(onNewChat)),
      _onCollapse(std::move(onCollapse)) {
    setObjectName(u"drawer_"_s + _userId);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(0);

    // Header: the logo, and the collapse button at the end.
    auto* header = new QWidget(this);
    header->setFixedHeight(56);
    auto* hrow = new QHBoxLayout(header);
    hrow->setContentsMargins(20, 0, 20, 0);
    hrow->addWidget(new kit::SvgIcon(u":/svgs/vornix_transparent.svg"_s, isDark ? QColor(Qt::white) : QColor(0x0F172A), 22, header));
    hrow->addStretch(1);
    _collapse = new kit::SvgIcon(u":/svgs/dashboard/sidebar.svg"_s, iconColour(isDark), 20, header);
    _collapse->setToolTip(u"Collapse sidebar"_s);
    _collapse->setCursor(Qt::PointingHandCursor);
    // The collapse icon has no click signal here; eventFilter handles its mouse release.
    _collapse->installEventFilter(this);
    hrow->addWidget(_collapse);
    column->addWidget(header);

    // Navigation entries.
    auto* nav = new QWidget(this);
    auto* ncol = new QVBoxLayout(nav);
    ncol->setContentsMargins(16, 0, 16, 0);
    ncol->setSpacing(0);
    _newChatButton = new NewChatMenuButton(nav);
    // _newChatButton is kept as a plain widget pointer, so it is cast back to reach the chosen
    // signal; a choice closes the drawer first, then passes the value on.
    connect(static_cast<NewChatMenuButton*>(_newChatButton), &NewChatMenuButton::chosen, this, [this](const QString& v) {
        Q_EMIT closeDrawerRequested();
        Q_EMIT newChatMenuChosen(v);
    });
    auto* plus = new kit::SvgIcon(u":/svgs/dashboard/plus.svg"_s, iconColour(isDark), 16, nav);
    plus->setCursor(Qt::PointingHandCursor);
    // eventFilter tells the plus icon from the rows by this object name.
    plus->setObjectName(u"newProjectButton"_s);
    plus->installEventFilter(this);
    auto* external = new kit::SvgIcon(u":/svgs/dashboard/external_link.svg"_s, iconColour(isDark), 14, nav);
    // Each array index must equal int(Entry), since entryWidget, updateForAccount and the notebook
    // check index _entries by the enum. New chat carries the new-chat menu button, Projects the
    // plus icon, the notebook an external-link icon.
    _entries[0] = makeEntry(Entry::NewChat, u":/svgs/dashboard/new_chat.svg"_s, dashboardText(this, u"new_chat"), _newChatButton);
    _entries[1] = makeEntry(Entry::Search, u":/svgs/dashboard/search.svg"_s, dashboardText(this, u"search_chats"), nullptr);
    _entries[2] = makeEntry(Entry::Images, u":/svgs/dashboard/image.svg"_s, dashboardText(this, u"images_drawer"), nullptr);
    _entries[3] = makeEntry(Entry::Projects, u":/svgs/dashboard/folder.svg"_s, dashboardText(this, u"projects"), plus);
    _entries[4] = makeEntry(Entry::VornBook, u":/svgs/vornbook.svg"_s, dashboardText(this, u"vorn_book"), external);
    for (auto* e : _entries) ncol->addWidget(e);
    // A deployment without a notebook address has no notebook to open.
    if (!VornBookService::isOffered()) _entries[int(Entry::VornBook)]->hide();
    column->addWidget(nav);
    column->addSpacing(12);

    _history = new ThreadHistoryList(_userId, isDark, this);
    column->addWidget(_history, 1);
    // The user's recent threads, live, for as long as this side bar stands.
    new ThreadHistoryFeed(_userId, _history);
    connect(_history, &ThreadHistoryList::menuRequested, this, [this](ThreadListItem* item) {
        ThreadItemMenu::Target target{item->owner(), item->thread().id, item->title(),
                                      threadhistory::isPinned(item->thread().data), threadhistory::isGroup(item->thread().data)};
        // The menu opens anchored at the item's own menu button, with the thread's pinned and
        // group state read from its stored data.
        ThreadItemMenu* menu = ThreadItemMenu::open(item->menuButton(), std::move(target), _dark);
        // The guard covers the drawer being deleted between opening the menu and a choice.
        QPointer<DashboardDrawer> self(this);
        connect(menu, &ThreadItemMenu::chosen, this, [self](threadmenu::Action action, const ThreadItemMenu::Target& t) {
            if (!self) return;
            // The narrow drawer closes (and goes) before the chosen dialog opens: the dialog belongs to
            // the dashboard around it, not to the drawer.
            QWidget* context = self->parentWidget() ? self->parentWidget() : self.data();
            const bool dark = self->_dark;
            Q_EMIT self->closeDrawerRequested();
            threadmenu::runAction(context, action, t, dark);
        });
    });
    connect(_history, &ThreadHistoryList::openRequested, this, [this](const QString& location) {
        Q_EMIT closeDrawerRequested();
        Q_EMIT navigateRequested(location);
    });

    _foot = new QWidget(this);
    auto* fcol = new QVBoxLayout(_foot);
    fcol->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_foot);
    // Called once here so the foot has a card from the start; until setAccount, _account is empty.
    updateForAccount();
}

QWidget* DashboardDrawer::makeEntry(Entry entry, const QString& icon, const QString& label, QWidget* trailing) {
    auto* row = new QWidget(this);
    row->setObjectName(u"drawerEntry"_s);
    row->setAttribute(Qt::WA_StyledBackground);   // its hover box is its own, drawn by its style sheet
    // The "entry" property marks the widget as a row for eventFilter and holds which entry it
    // activates.
    row->setProperty("entry", int(entry));
    row->setCursor(Qt::PointingHandCursor);
    // WA_Hover delivers HoverEnter and HoverLeave, which eventFilter uses to draw the hover box.
    row->setAttribute(Qt::WA_Hover);
    row->installEventFilter(this);
    // Vertical padding follows kit::SizeUnits::sh(1.2) but never drops below 6 pixels.
    const int vpad = std::max(6, int(kit::SizeUnits::sh(1.2)));
    auto* r = new QHBoxLayout(row);
    r->setContentsMargins(8, vpad, 8, vpad);
    r->setSpacing(10);
    r->addWidget(new kit::SvgIcon(icon, iconColour(_dark), 16, row));
    auto* text = new kit::ElidedLabel(label, row);   // a long translation is cut, never pushed out
    QFont f = text->font();
    f.setPixelSize(13);
    text->setFont(f);
    kit::alignToReadingSide(text);   // an entry left in English still starts beside its icon
    text->setStyleSheet(u"color: %1;"_s.arg(labelColour(_dark).name(QColor::HexArgb)));
    r->addWidget(text, 1);
    if (trailing) {
        // The trailing widget moves into the row and sits at its end, after the stretched label.
        trailing->setParent(row);
        r->addWidget(trailing);
    }
    return row;
}

QWidget* DashboardDrawer::entryWidget(Entry entry) const { return _entries[int(entry)]; }

void DashboardDrawer::setAccount(const std::optional<AccountSnapshot>& account) {
    _account = account;
    updateForAccount();
}

void DashboardDrawer::updateForAccount() {
    const bool member = isSignedInMember();
    // The Projects row and the new-chat menu button appear only for signed-in members.
    _entries[int(Entry::Projects)]->setVisible(member);
    _newChatButton->setVisible(member);
    auto* layout = static_cast<QVBoxLayout*>(_foot->layout());
    if (member) {
        // Deleting a null pointer does nothing, so the swap works from either state. A card
        // already there is kept and only refreshed.
        delete _guestCard;
        _guestCard = nullptr;
        // The guest branch sets 16-pixel side margins only when it creates its card, so switching
        // back to a member resets them here.
        layout->setContentsMargins(0, 0, 0, 0);   // the account card keeps its own side padding
        if (!_accountCard) {
            _accountCard = new UserInfoUI(_foot);
            layout->addWidget(_accountCard);
            connect(_accountCard, &UserInfoUI::menuEntryChosen, this, [this](int index) {
                Q_EMIT closeDrawerRequested();
                Q_EMIT accountMenuChosen(index);
            });
        }
        _accountCard->setAccount(*_account);
    } else {
        delete _accountCard;
        _accountCard = nullptr;
        if (!_guestCard) {
            _guestCard = new AnonymousUser(_foot);
            layout->setContentsMargins(16, 0, 16, 0);
            layout->addWidget(_guestCard);
            // The guest card's request is forwarded as is, without closing the drawer first.
            connect(_guestCard, &AnonymousUser::createAccountRequested, this, &DashboardDrawer::createAccountRequested);
        }
    }
}

void DashboardDrawer::activate(Entry entry) {
    // Every entry closes the drawer before its own request.
    Q_EMIT closeDrawerRequested();
    switch (entry) {
        case Entry::NewChat:
            Q_EMIT navigateRequested(u"/app"_s);
            // Navigation to the app root comes before the optional new-chat callback, as on the
            // rail.
            if (_onNewChat) _onNewChat();
            break;
        case Entry::Search: Q_EMIT navigateRequested(u"/app/search"_s); break;
        case Entry::Images: Q_EMIT navigateRequested(u"/app/images"_s); break;
        case Entry::Projects: Q_EMIT navigateRequested(u"/app/projects"_s); break;
        case Entry::VornBook: Q_EMIT vornBookRequested(); break;
    }
}

bool DashboardDrawer::eventFilter(QObject* watched, QEvent* event) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (event->type() == QEvent::MouseButtonRelease && w) {
        // Without a collapse callback, collapsing just asks to close the drawer. Returning true
        // consumes the release.
        if (w == _collapse) {
            if (_onCollapse)
                _onCollapse();
            else
                Q_EMIT closeDrawerRequested();
            return true;
        }
        // The plus icon sits inside the Projects row but is matched by its own name first. Its
        // release is consumed here, so it never also opens projects.
        if (w->objectName() == u"newProjectButton"_s) {
            Q_EMIT closeDrawerRequested();
            Q_EMIT newProjectRequested();
            return true;
        }
        const QVariant entry = w->property("entry");
        // Any watched widget with a valid "entry" property is a row; an invalid property means the
        // widget is not one.
        if (entry.isValid()) {
            activate(Entry(entry.toInt()));
            return true;
        }
    }
    if ((event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) && w && w->property("entry").isValid()) {
        const bool on = event->type() == QEvent::HoverEnter;
        // Autofill stays off so the style sheet alone paints the row's hover box, and an empty
        // sheet removes it.
        w->setAutoFillBackground(false);
        // Only the row: a rule without a selector would reach its label and draw a second box there.
        w->setStyleSheet(on ? (_dark ? u"#drawerEntry { background: rgba(255,255,255,0.06); border-radius: 10px; }"_s
                                     : u"#drawerEntry { background: #F5F9FF; border-radius: 10px; }"_s)
                            : QString());
    }
    return QWidget::eventFilter(watched, event);
}

void DashboardDrawer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The outline has square left corners and 24-pixel rounded right corners: an arc from 90° to
    // 0° for the top right, 0° to −90° for the bottom right.
    QPainterPath path;
    const QRectF r = rect();
    const double rad = 24;
    path.moveTo(r.topLeft());
    path.lineTo(r.right() - rad, r.top());
    path.arcTo(QRectF(r.right() - 2 * rad, r.top(), 2 * rad, 2 * rad), 90, -90);
    path.lineTo(r.right(), r.bottom() - rad);
    path.arcTo(QRectF(r.right() - 2 * rad, r.bottom() - 2 * rad, 2 * rad, 2 * rad), 0, -90);
    path.lineTo(r.bottomLeft());
    path.closeSubpath();
    // In right-to-left layout the path is mirrored by x → width − x, so the rounded corners move
    // to the left edge.
    if (isRightToLeft()) path = QTransform(-1, 0, 0, 1, r.width(), 0).map(path);   // rounded toward the page
    p.fillPath(path, _dark ? QColor(0x090B0F) : QColor(Qt::white));
}
