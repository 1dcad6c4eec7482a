/*
 * Builds the account settings page: the log-out and delete-account actions, an organisation id
 * with a copy button, and a live table of the signed-in user's sessions. SessionsTable listens to
 * the user's sessions collection and turns each snapshot into sorted SessionItems through
 * itemsFrom. rebuild() then recreates every child widget as a grid or as cards, depending on
 * width. A row's menu asks for confirmation and then calls the endAuthSession function.
 * AccountSettings watches the user document to show the organisation id, or a skeleton while it
 * loads. Its log-out reads the table's session ids, ends the others, signs out and routes to
 * /auth. Theme changes pass through applyLook into setDark on the children.
 */
#include "app/pages/settings/account_settings.h"

#include "app/components/dashboard/dashboard_texts.h"
#include "app/models/document_fields.h"
#include "app/pages/settings/account_dialogs.h"
#include "app/pages/settings/settings_controls.h"
#include "app/providers/providers.h"
#include "app/services/auth_service.h"
#include "app/services/function_service.h"
#include "app/services/live_query.h"
#include "app/services/modal_service.h"
#include "app/services/toast_service.h"
#include "app/theme/app_theme.h"
#include "app/theme/menu_look.h"
#include "kit/async/alive.h"
#include "kit/async/error.h"
#include "kit/async/task.h"
#include "kit/router/router.h"
#include "kit/widgets/elided_label.h"
#include "kit/widgets/progress_ring.h"
#include "kit/widgets/svg_icon.h"
#include "plugins/clipboard/client/clipboard.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;
namespace fs = plugins::cloud_firestore;

namespace {

// Opaque red in ARGB form. It tints the end-session menu icon and the error toasts.
constexpr QRgb kRed = 0xFFDD3333;

// QString::replace swaps every occurrence of the placeholder, not just the first. The text is
// taken by value, so the caller's string stays unchanged.
QString fill(QString text, const QString& name, const QString& value) { return text.replace(name, value); }

// Gives an empty string both for a missing key and for a value of any other type. For example, a
// number stored under "device" yields "", so itemsFrom falls through to its next fallback.
QString textOf(const QVariantMap& data, const QString& key) {
    const QVariant v = data.value(key);
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

// Anything that is not a document timestamp gives nullopt. Real timestamps are shifted to local
// time so that formatDateTime shows the user's clock.
std::optional<QDateTime> timeOf(const QVariantMap& data, const QString& key) {
    const QVariant v = data.value(key);
    if (!docfields::isTimestamp(v)) return std::nullopt;
    return docfields::timestampToDateTime(v).toLocalTime();
}

// Asks before a session is ended; answers true to end it.
class EndSessionConfirm : public QWidget {
public:
    // Only the end button closes the modal with true, and cancel closes it with false.
    // _revokeSession treats every answer that is not true as "keep the session".
    EndSessionConfirm(const SessionItem& item, bool dark) {
        setObjectName(u"EndSessionConfirm"_s);
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(24, 22, 24, 20);
        col->setSpacing(12);
        auto* title = settingsLabel(dashboardText(this, u"end_session_title"), 17, 700, this);
        title->setStyleSheet(settingsTitleStyle(dark));
        col->addWidget(title);
        QString text = dashboardText(this, u"end_session_confirm");
        // Device is substituted first, then location. A template "{device} in {location}" with
        // device "Laptop" and location "Paris" gives "Laptop in Paris".
        text = fill(fill(text, u"{device}"_s, item.device), u"{location}"_s, item.location);
        auto* body = settingsLabel(text, 13, 400, this);
        body->setStyleSheet(settingsMutedStyle(dark));
        col->addWidget(body);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto* cancel = new QPushButton(dashboardText(this, u"cancel"), this);
        cancel->setObjectName(u"cancelButton"_s);
        cancel->setFlat(true);
        cancel->setCursor(Qt::PointingHandCursor);
        cancel->setStyleSheet(u"QPushButton { color: #327EFA; border: none; padding: 8px 12px; }"_s);
        connect(cancel, &QPushButton::clicked, this, [this] { ModalService::close(this, false); });
        auto* end = new QPushButton(dashboardText(this, u"end_session_button"), this);
        end->setObjectName(u"confirmEndSession"_s);
        end->setCursor(Qt::PointingHandCursor);
        end->setStyleSheet(u"QPushButton { background: #DD3333; color: white; border: none; border-radius: 8px;"
                           u" padding: 8px 14px; font-weight: 600; }"_s);
        connect(end, &QPushButton::clicked, this, [this] { ModalService::close(this, true); });
        buttons->addWidget(cancel);
        buttons->addWidget(end);
        col->addLayout(buttons);
    }
};

}  // namespace

// ---- sessions --------------------------------------------------------------------------------------

QString SessionsTable::formatDateTime(const QDateTime& local) {
    // Hours map onto a 12-hour clock with 0 shown as 12. So 13:05 gives "1:05 PM" and 00:07 gives
    // "12:07 AM". Month names always come from the English locale, whatever the system language.
    const QTime t = local.time();
    const int hour12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    return QLocale(QLocale::English).monthName(local.date().month()) + u' ' + QString::number(local.date().day()) +
           u", "_s + QString::number(local.date().year()) + u", "_s + QString::number(hour12) + u':' +
           QString::number(t.minute()).rightJustified(2, u'0') + (t.hour() < 12 ? u" AM"_s : u" PM"_s);
}

// Converts raw session documents into rows. A document is skipped only when isActive is a bool set
// to false, so a missing or non-bool flag keeps the session. Missing text gets placeholder labels.
// A missing lastUsedAt gives lastUsedMs 0, which sorts that session last.
QList<SessionItem> SessionsTable::itemsFrom(const QList<std::pair<QString, QVariantMap>>& documents) {
    QList<SessionItem> items;
    for (const auto& [id, data] : documents) {
        const QVariant active = data.value(u"isActive"_s);
        if (active.typeId() == QMetaType::Bool && !active.toBool()) continue;
        SessionItem item;
        item.id = id;
        item.device = textOf(data, u"device"_s);
        // The device name falls back to the browser field, then to a fixed label.
        if (item.device.isEmpty()) item.device = textOf(data, u"browser"_s);
        if (item.device.isEmpty()) item.device = u"Unknown Device"_s;
        item.location = textOf(data, u"location"_s);
        if (item.location.isEmpty()) item.location = u"Unknown Location"_s;
        const auto created = timeOf(data, u"createdAt"_s);
        const auto used = timeOf(data, u"lastUsedAt"_s);
        item.created = created ? formatDateTime(*created) : u"Unknown Date"_s;
        item.lastUsed = used ? formatDateTime(*used) : u"Unknown Date"_s;
        item.lastUsedMs = used ? used->toMSecsSinceEpoch() : 0;
        // The phone icon is chosen by a case-sensitive substring match on the device name.
        item.phone = item.device.contains(u"Android"_s) || item.device.contains(u"Phone"_s);
        items << item;
    }
    // Newest use comes first. The sort is stable, so sessions with equal times, including all
    // those with no time (0), keep snapshot order.
    std::stable_sort(items.begin(), items.end(),
                     [](const SessionItem& a, const SessionItem& b) { return a.lastUsedMs > b.lastUsedMs; });
    return items;
}

SessionsTable::SessionsTable(QWidget* parent) : QWidget(parent) {
    setObjectName(u"SessionsTable"_s);
    _dark = AppTheme::isDark();
    _col = new QVBoxLayout(this);
    _col->setContentsMargins(0, 0, 0, 0);
    _col->setSpacing(10);
    const std::optional<plugins::auth::User> user = AuthService::getUser();
    // Without a signed-in user, no listener is started and the table goes straight to Ready with
    // no items, which shows the empty message.
    if (!user) {
        _state = State::Ready;
    } else {
        // The listener callbacks may fire after this widget is destroyed, so each one checks the
        // QPointer before touching members.
        QPointer<SessionsTable> self(this);
        const fs::Query query = AuthService::db().collection(u"users/"_s + user->uid + u"/sessions"_s);
        _sub = live_query::snapshots(query).listen(
            [self](const fs::QuerySnapshot& snapshot) {
                if (!self) return;
                QList<std::pair<QString, QVariantMap>> docs;
                for (const fs::DocumentSnapshot& d : snapshot.docs()) docs.append({d.id(), d.data()});
                // Each snapshot replaces the whole list rather than patching it.
                self->_items = itemsFrom(docs);
                self->_state = State::Ready;
                self->rebuild();
            },
            [self](const kit::Error& error) {
                if (!self) return;
                // On error, the previous _items are kept, but rebuild shows the error text instead
                // of them.
                self->_state = State::Failed;
                self->_error = error.text();
                self->rebuild();
            });
    }
    // Renders the state set above before any snapshot arrives.
    rebuild();
}

// Ids come in the sorted display order and include this device's own session. _handleLogOut is the
// caller that skips it.
QStringList SessionsTable::activeIds() const {
    QStringList ids;
    for (const SessionItem& i : _items) ids << i.id;
    return ids;
}

void SessionsTable::setDark(bool dark) {
    if (dark == _dark) return;
    _dark = dark;
    rebuild();
}

void SessionsTable::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A rebuild happens only when the width crosses kTableMinWidth, not on every resize.
    const bool table = width() >= kTableMinWidth;
    if (table != _table) {
        _table = table;
        rebuild();
    }
}

// The object name carries the session id, so every row's menu button is distinct. The item is
// captured by value in the action, so the action still holds its session after _items is replaced.
QWidget* SessionsTable::menuButton(const SessionItem& item, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(u"sessionMenu_"_s + item.id);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setText(u"\u22EE"_s);
    button->setFont(settingsFont(16, 700));
    button->setStyleSheet((_dark ? u"QToolButton { color: #CBD5E1; border: none; }"_s
                                 : u"QToolButton { color: #475569; border: none; }"_s) +
                          u" QToolButton::menu-indicator { image: none; width: 0; }"_s);
    // InstantPopup opens the menu on press. The style sheet above hides the drop-down arrow.
    button->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(button);
    applyMenuLook(menu, _dark);
    QAction* end = menu->addAction(QIcon(kit::SvgIcon::render(u":/svgs/dashboard/log_out.svg"_s, {16, 16}, QColor::fromRgba(kRed), 2)),
                                   dashboardText(this, u"end_session_title"));
    end->setObjectName(u"end"_s);
    connect(end, &QAction::triggered, this, [this, item] { _revokeSession(item); });
    button->setMenu(menu);
    return button;
}

// Throws away every child and rebuilds from _state and _items. deleteLater defers destruction to
// the event loop, so a widget whose signal led here is not destroyed in mid-call.
void SessionsTable::rebuild() {
    while (QLayoutItem* child = _col->takeAt(0)) {
        if (child->widget()) child->widget()->deleteLater();
        delete child;
    }
    const QString text = _dark ? u"#FFFFFF"_s : u"#0F131A"_s;
    const QString muted = _dark ? u"#94A3B8"_s : u"#64748B"_s;
    if (_state == State::Loading) {
        auto* ring = new kit::ProgressRing(22, 2, QColor::fromRgba(kSettingsPrimary), this);
        ring->setObjectName(u"sessionsSpinner"_s);
        _col->addSpacing(24);
        _col->addWidget(ring, 0, Qt::AlignHCenter);
        _col->addSpacing(24);
        return;
    }
    // Failed shows the error in red, upright text. Ready with no items shows the muted "no active
    // sessions" text in italics.
    if (_state != State::Ready || _items.isEmpty()) {
        const QString message = _state == State::Failed ? _error : dashboardText(this, u"no_active_sessions");
        auto* l = settingsLabel(message, 13, 400, this);
        l->setObjectName(u"sessionsMessage"_s);
        l->setAlignment(Qt::AlignCenter);
        QFont f = l->font();
        f.setItalic(_state == State::Ready);
        l->setFont(f);
        l->setStyleSheet(u"color: %1; padding: 24px 0;"_s.arg(_state == State::Failed ? u"#DD3333"_s : muted));
        _col->addWidget(l);
        return;
    }
    auto icon = [&](const SessionItem& item, QWidget* parent) {
        return new kit::SvgIcon(item.phone ? u":/svgs/settings/phone.svg"_s : u":/svgs/settings/computer.svg"_s,
                                QColor::fromRgba(kSettingsPrimary), 16, parent);
    };
    // Grid layout: headers sit in row 0 and item r in row r + 1. Columns 0–3 hold text and column
    // 4 holds the menu. Only the text columns get stretch, so the menu column stays as narrow as
    // its button.
    if (_table) {
        auto* grid = new QWidget(this);
        grid->setObjectName(u"sessionsGrid"_s);
        auto* g = new QGridLayout(grid);
        g->setContentsMargins(0, 0, 0, 0);
        g->setHorizontalSpacing(16);
        g->setVerticalSpacing(12);
        const QStringList heads{u"device_column"_s, u"location_column"_s, u"created_column"_s, u"last_used_column"_s};
        for (int c = 0; c < heads.size(); ++c) {
            auto* h = settingsLabel(dashboardText(this, heads[c]), 12, 700, grid);
            h->setStyleSheet(u"color: %1;"_s.arg(muted));
            g->addWidget(h, 0, c);
        }
        for (int r = 0; r < _items.size(); ++r) {
            const SessionItem& item = _items[r];
            auto* device = new QWidget(grid);
            device->setObjectName(u"sessionRow_"_s + item.id);
            auto* dl = new QHBoxLayout(device);
            dl->setContentsMargins(0, 0, 0, 0);
            dl->setSpacing(8);
            dl->addWidget(icon(item, device));
            auto* name = settingsLabel(item.device, 13, 600, device);
            name->setStyleSheet(u"color: %1;"_s.arg(text));
            dl->addWidget(name, 1);
            g->addWidget(device, r + 1, 0);
            int c = 1;
            for (const QString& v : QStringList{item.location, item.created, item.lastUsed}) {
                auto* l = settingsLabel(v, 13, 400, grid);
                l->setStyleSheet(u"color: %1;"_s.arg(text));
                g->addWidget(l, r + 1, c++);
            }
            g->addWidget(menuButton(item, grid), r + 1, 4);
        }
        g->setColumnStretch(0, 3);
        g->setColumnStretch(1, 3);
        g->setColumnStretch(2, 3);
        g->setColumnStretch(3, 3);
        _col->addWidget(grid);
        return;
    }
    // Card layout for narrow widths. Each card's style sheet selects its own object name, so the
    // border and background do not cascade onto the labels inside.
    for (const SessionItem& item : _items) {
        auto* card = new QWidget(this);
        card->setObjectName(u"sessionRow_"_s + item.id);
        card->setAttribute(Qt::WA_StyledBackground);
        card->setStyleSheet(u"#%1 { border: 1px solid %2; border-radius: 12px; background: %3; }"_s.arg(
            card->objectName(), _dark ? u"#1E293B"_s : u"#E5E7EB"_s, _dark ? u"#0F172A"_s : u"#FFFFFF"_s));
        auto* h = new QHBoxLayout(card);
        h->setContentsMargins(14, 12, 8, 12);
        auto* lines = new QVBoxLayout;
        lines->setSpacing(4);
        auto* top = new QHBoxLayout;
        top->setSpacing(8);
        top->addWidget(icon(item, card));
        auto* name = settingsLabel(item.device, 14, 600, card);
        name->setStyleSheet(u"color: %1;"_s.arg(text));
        top->addWidget(name, 1);
        lines->addLayout(top);
        for (const QString& v : QStringList{item.location, dashboardText(this, u"created_column") + u": "_s + item.created,
                                 dashboardText(this, u"last_used_column") + u": "_s + item.lastUsed}) {
            auto* l = settingsLabel(v, 12, 400, card);
            l->setStyleSheet(u"color: %1;"_s.arg(muted));
            lines->addWidget(l);
        }
        h->addLayout(lines, 1);
        h->addWidget(menuButton(item, card), 0, Qt::AlignTop);
        _col->addWidget(card);
    }
}

// Runs detached. table is a raw pointer, so each use after an await is guarded by the alive token.
// _dark is read before the first suspension.
void SessionsTable::_revokeSession(const SessionItem& item) {
    kit::detach([](SessionsTable* table, SessionItem item) -> QCoro::Task<> {
        auto alive = kit::alive(table);
        const bool dark = table->_dark;
        ModalService::Builder build = [item, dark](QWidget*) -> QWidget* { return new EndSessionConfirm(item, dark); };
        const QVariant answer = co_await ModalService::show(table, std::move(build), 420);
        // Nothing happens when the page went away during the modal or when the answer is not true.
        if (!alive || !answer.toBool()) co_return;
        // Texts are looked up while the table is known to be alive. After the call, the toasts are
        // still shown only if it is.
        const QString ended = dashboardText(table, u"session_ended_success");
        const QString failed = dashboardText(table, u"error_ending_session");
        try {
            // The row's id is the session to end, sent as given (not this device's own).
            const std::optional<QVariantMap> payload = QVariantMap{{u"session"_s, item.id}};
            co_await FunctionService::callFunction(u"endAuthSession"_s, payload);
            if (alive) ToastService::show(table, ended, std::nullopt, ToastType::success);
        } catch (...) {
            // Reads the exception being handled and puts its text into the {error} slot of the
            // failure message.
            const QString error = kit::Error::current().text();
            if (alive) ToastService::show(table, fill(failed, u"{error}"_s, error), QColor::fromRgba(kRed), ToastType::error);
        }
    }(this, item));
}

// ---- the page --------------------------------------------------------------------------------------

AccountSettings::AccountSettings(QWidget* parent) : QWidget(parent) {
    // _titles and _buttons collect the widgets that applyLook restyles on theme change.
    setObjectName(u"AccountSettings"_s);
    _dark = AppTheme::isDark();
    _body = settingsScrollBody(this);
    auto* col = new QVBoxLayout(_body);
    col->setContentsMargins(0, 0, 8, 24);
    col->setSpacing(16);
    auto* title = settingsLabel(dashboardText(this, u"account_title"), 20, 700, _body);
    _titles << title;
    col->addWidget(title);
    col->addSpacing(8);
    col->addWidget(_buildActionRow(u"logout_all_devices"_s, u"log_out"_s, u"logOutButton"_s));
    col->addWidget(_buildActionRow(u"delete_vornix_account"_s, u"delete_account"_s, u"deleteAccountButton"_s));

    // The organisation row stays hidden until onProfile finds a non-empty organisation.
    _org = new QWidget(_body);
    _org->setObjectName(u"orgIdCard"_s);
    auto* ol = new QHBoxLayout(_org);
    ol->setContentsMargins(0, 0, 0, 0);
    auto* orgLabel = settingsLabel(dashboardText(this, u"organization_id"), 14, 500, _org);
    _titles << orgLabel;
    ol->addWidget(orgLabel, 1);
    auto* card = new QWidget(_org);
    card->setObjectName(u"orgBox"_s);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setMaximumWidth(360);
    card->setStyleSheet(u"#orgBox { border: 1px solid %1; border-radius: 8px; }"_s.arg(_dark ? u"#334155"_s : u"#E2E8F0"_s));
    auto* cl = new QHBoxLayout(card);
    cl->setContentsMargins(12, 6, 6, 6);
    _orgId = new QLabel(card);
    _orgId->setObjectName(u"orgId"_s);
    QFont mono(u"monospace"_s);
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(13);
    _orgId->setFont(mono);
    _titles << _orgId;
    cl->addWidget(_orgId, 1);
    auto* copy = new QToolButton(card);
    copy->setObjectName(u"copyOrgId"_s);
    copy->setAutoRaise(true);
    copy->setCursor(Qt::PointingHandCursor);
    copy->setIcon(QIcon(kit::SvgIcon::render(u":/svgs/chat/copy.svg"_s, {16, 16}, QColor::fromRgba(kSettingsPrimary), 2)));
    // Copies the tooltip, which onProfile sets from the full organisation id, rather than the
    // label text, which may be elided. The id is passed by value before the coroutine suspends.
    connect(copy, &QToolButton::clicked, this, [this] {
        kit::detach([](AccountSettings* page, QString id) -> QCoro::Task<> {
            auto alive = kit::alive(page);
            co_await plugins::clipboard::Clipboard::setText(id);
            if (alive) ToastService::show(page, dashboardText(page, u"org_token_copied"), std::nullopt, ToastType::success);
        }(this, _orgId->toolTip()));
    });
    cl->addWidget(copy);
    ol->addWidget(card, 1);
    _org->hide();
    col->addWidget(_org);

    auto* sessionsTitle = settingsLabel(dashboardText(this, u"sessions_title"), 16, 700, _body);
    _titles << sessionsTitle;
    col->addWidget(sessionsTitle);
    _sessions = new SessionsTable(_body);
    col->addWidget(_sessions);
    col->addStretch(1);

    // The event filter lets layoutRows react when the scroll body itself resizes, not only the
    // page.
    _body->installEventFilter(this);
    // The skeleton is a child of the page, not of _body, so disabling the body in onProfile leaves
    // it untouched.
    _skeleton = new SettingsSkeleton(this);
    _skeleton->setDark(_dark);
    // Runs onProfile once directly so the first state is shown without waiting for a change.
    kit::watch(this, userDocStreamProvider, [this] { onProfile(); });
    onProfile();
    applyLook();
}

// A palette change (theme switch) or reparenting restyles everything. applyLook rereads AppTheme
// rather than the palette.
void AccountSettings::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) applyLook();
}

void AccountSettings::applyLook() {
    _dark = AppTheme::isDark();
    for (QLabel* l : _titles) l->setStyleSheet(settingsTitleStyle(_dark));
    for (QPushButton* b : _buttons) b->setStyleSheet(settingsOutlinedStyle(_dark));
    // Finds the box by the object name given in the constructor. A rename there would make this
    // lookup return null.
    _org->findChild<QWidget*>(u"orgBox"_s)->setStyleSheet(
        u"#orgBox { border: 1px solid %1; border-radius: 8px; }"_s.arg(_dark ? u"#334155"_s : u"#E2E8F0"_s));
    _skeleton->setDark(_dark);
    _sessions->setDark(_dark);
}

// Builds a title-plus-button row in the wide arrangement, with the button at (0, 1). The handler
// is picked by name: only "logOutButton" logs out, and any other name opens the delete dialog. The
// row joins _rows so layoutRows can rearrange it.
QWidget* AccountSettings::_buildActionRow(const QString& titleKey, const QString& buttonKey, const QString& name) {
    auto* row = new QWidget(_body);
    row->setObjectName(name + u"Row"_s);
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(10);
    auto* title = settingsLabel(dashboardText(this, titleKey), 14, 500, row);
    _titles << title;
    auto* button = settingsOutlinedButton(dashboardText(this, buttonKey), _dark, row);
    _buttons << button;
    button->setObjectName(name);
    if (name == u"logOutButton"_s) connect(button, &QPushButton::clicked, this, [this] { _handleLogOut(); });
    else connect(button, &QPushButton::clicked, this, [this] { _showDeleteAccountDialog(); });
    grid->addWidget(title, 0, 0);
    grid->addWidget(button, 0, 1, Qt::AlignRight);
    _rows << row;
    return row;
}

void AccountSettings::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutRows();
}

// Returning the base result lets the body's resize still reach its own handlers.
bool AccountSettings::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _body && event->type() == QEvent::Resize) layoutRows();
    return QWidget::eventFilter(watched, event);
}

// Does work only when the wide/narrow state changes. For example, a body 551 px wide lays out side
// by side, while one 550 px wide stacks.
void AccountSettings::layoutRows() {
    // Wider than 550: title and button side by side; else the button below the title.
    const bool wide = _body->width() > 550;
    if (_wide == wide) return;
    _wide = wide;
    for (QWidget* row : _rows) {
        auto* grid = static_cast<QGridLayout*>(row->layout());
        QLayoutItem* title = grid->itemAtPosition(0, 0);
        // Each row holds exactly one button, so the first match is the row's button.
        QWidget* button = row->findChild<QPushButton*>();
        if (!title || !button) continue;
        // The button is moved between cells rather than recreated, so its click connection
        // survives.
        grid->removeWidget(button);
        if (wide) grid->addWidget(button, 0, 1, Qt::AlignRight);
        else grid->addWidget(button, 1, 0, Qt::AlignLeft);
    }
    // The organisation row switches between side by side and stacked at the same threshold.
    if (auto* ol = static_cast<QHBoxLayout*>(_org->layout())) ol->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void AccountSettings::onProfile() {
    const auto& value = userDocStreamProvider().value();
    // user is non-null only when the stream has a value and that value holds a user.
    const VornixUser* user = value.hasValue() && value.value() ? &*value.value() : nullptr;
    // _loaded latches once a user has been seen, so a later reload does not bring the skeleton
    // back.
    if (user) _loaded = true;
    // A missing organisation becomes an empty string, which hides the whole row.
    const QString org = user ? user->organisation.value_or(QString()) : QString();
    _org->setVisible(!org.isEmpty());
    _orgId->setToolTip(kit::plainToolTip(org));
    // The label shows at most 300 px of text with an ellipsis. The tooltip keeps the full id for
    // copying.
    _orgId->setText(_orgId->fontMetrics().elidedText(org, Qt::ElideRight, 300));
    // The skeleton shows only before the first user arrives, while the stream is loading and holds
    // no value.
    const bool waiting = !_loaded && value.isLoading() && !value.hasValue();
    _skeleton->setVisible(waiting);
    _body->setEnabled(!waiting);
    if (waiting) _skeleton->raise();
}

void AccountSettings::_handleLogOut() {
    // "Log out of all connected devices": every other active session is ended, then this device signs out.
    kit::detach([](AccountSettings* page) -> QCoro::Task<> {
        auto alive = kit::alive(page);
        // The router is captured as a QPointer before awaiting, so navigation can still happen
        // after the page is gone.
        QPointer<kit::Router> router = kit::Router::of(page);
        const QString failed = dashboardText(page, u"error_ending_session");
        // Ids are read once before any await, so a table rebuild during the loop does not change
        // the list.
        const QStringList ids = page->_sessions->activeIds();
        try {
            // If no stored id comes back, nothing is skipped, and this device's session is ended
            // too before sign-out.
            const std::optional<QString> own = co_await AuthService::storedSessionId();
            for (const QString& id : ids) {
                if (own && id == *own) continue;
                const std::optional<QVariantMap> payload = QVariantMap{{u"session"_s, id}};
                // Calls run one at a time. The first failure jumps to the catch: sessions already
                // ended stay ended and no sign-out happens.
                co_await FunctionService::callFunction(u"endAuthSession"_s, payload);
            }
        } catch (...) {
            const QString error = kit::Error::current().text();
            if (alive) ToastService::show(page, fill(failed, u"{error}"_s, error), QColor::fromRgba(kRed), ToastType::error);
            co_return;
        }
        try {
            co_await AuthService::signOut();
        } catch (...) {
            co_return;   // a failed sign-out is not shown; the page stays
        }
        // Navigation happens only after a successful sign-out and only if the router still exists.
        if (router) router->go(u"/auth"_s);
    }(this));
}

// The builder captures the theme and router by value, because the modal outlives this call. The
// modal opens 500 wide. Its answer is discarded, since the modal is handed the router to navigate
// on its own.
void AccountSettings::_showDeleteAccountDialog() {
    const bool dark = _dark;
    QPointer<kit::Router> router = kit::Router::of(this);
    ModalService::Builder build = [dark, router](QWidget*) -> QWidget* { return new DeleteAccountModal(dark, router); };
    kit::detach([](QWidget* page, ModalService::Builder build) -> QCoro::Task<> {
        co_await ModalService::show(page, std::move(build), 500);
    }(this, std::move(build)));
}
