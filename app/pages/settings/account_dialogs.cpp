/*
 * Implements two settings dialogs shown through ModalService: a two-step account deletion and a
 * password change. Each dialog keeps its state in members (step, chosen reason, busy flags, rule
 * marks). One refresh method rewrites visibility, styles and enabled state from that state after
 * every change. The server work runs in detached coroutines that copy out what they need first,
 * set the busy flag, and check a kit::alive guard after the awaits before touching the dialog
 * again. Both flows re-authenticate with the typed password before changing anything on the
 * server.
 */
#include "app/pages/settings/account_dialogs.h"

#include "app/components/dashboard/dashboard_texts.h"
#include "app/components/form/custom_input.h"
#include "app/pages/settings/settings_controls.h"
#include "app/services/auth_service.h"
#include "app/services/function_service.h"
#include "app/services/modal_service.h"
#include "app/services/toast_service.h"
#include "app/theme/scroll_bar_look.h"
#include "app/utils/password_rules.h"
#include "kit/async/alive.h"
#include "kit/async/error.h"
#include "kit/async/task.h"
#include "kit/router/router.h"
#include "kit/widgets/network_image_cache.h"
#include "kit/widgets/progress_ring.h"
#include "kit/widgets/current_page_stack.h"
#include "kit/widgets/layout_watch.h"
#include "kit/widgets/svg_icon.h"
#include "plugins/auth/client/auth_credential.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb kRed = 0xFFDD3333;

// Replaces every occurrence of the placeholder. The copy taken by value is the one changed and
// returned.
QString fill(QString text, const QString& name, const QString& value) { return text.replace(name, value); }

// Proves who asks: signs the current account in again with its e-mail and the typed password.
QCoro::Task<> reauthenticate(QString password) {
    const std::optional<plugins::auth::User> user = AuthService::getUser();
    // Thrown as a kit error, so the callers' catch blocks report it like any other auth failure.
    if (!user) throw kit::ErrorException(kit::Error{u"no-current-user"_s, u"No user is signed in."_s});
    const plugins::auth::AuthCredential credential = plugins::auth::EmailAuthProvider::credential(user->email, password);
    // Any failure, a wrong password included, surfaces as an exception from this await and stops
    // the caller before its next step.
    co_await AuthService::auth().reauthenticateWithCredential(credential);
}

// The pictures and videos this device keeps of the account's conversations go with the account.
void forgetCachedMedia() {
    kit::NetworkImageCache& cache = kit::NetworkImageCache::instance();
    // Clears the in-memory cache as well as the folder on disk. An empty directory path skips the
    // disk part.
    cache.clearMemory();
    const QString folder = cache.directory();
    if (!folder.isEmpty()) QDir(folder).removeRecursively();
}

}  // namespace

bool accountHasPassword() {
    const std::optional<plugins::auth::User> user = AuthService::getUser();
    // Anonymous accounts and accounts without the "password" provider count as having no password.
    // This decides whether the deletion dialog asks for one and whether a password change may
    // proceed.
    return user && !user->isAnonymous && user->providerIds.contains(u"password"_s);
}

// ---- deletion --------------------------------------------------------------------------------------

const QList<std::pair<QString, QString>>& DeleteAccountModal::reasons() {
    // Each pair holds the text key shown on a tile and the reason value sent. Index 4 is the
    // free-text other reason, which isButtonEnabled, payload and refresh test by number.
    static const QList<std::pair<QString, QString>> list{
        {u"reason_not_useful_label"_s, u"reason_not_useful"_s},
        {u"reason_prefer_other_label"_s, u"reason_prefer_other"_s},
        {u"reason_privacy_concerns_label"_s, u"reason_privacy_concerns"_s},
        {u"reason_difficult_to_use_label"_s, u"reason_difficult_to_use"_s},
        {u"reason_other_label"_s, u"reason_other"_s}};
    return list;
}

bool DeleteAccountModal::isButtonEnabled(std::optional<int> selected, const QString& otherText) {
    if (!selected) return false;
    // The other reason needs some non-blank text; any other choice is enough by itself.
    if (*selected == 4) return !otherText.trimmed().isEmpty();
    return true;
}

QVariantMap DeleteAccountModal::payload(std::optional<int> selected, const QString& otherText) {
    // No selection counts as the other reason. Example: selected 1 sends reason_prefer_other with
    // an empty otherText. Selected 4 with "  too slow " sends reason_other and "too slow". An
    // index outside the list also sends reason_other, with no text.
    const int index = selected.value_or(4);
    const QString reason = index >= 0 && index < reasons().size() ? reasons()[index].second : u"reason_other"_s;
    return {{u"reason"_s, reason}, {u"otherText"_s, index == 4 ? otherText.trimmed() : QString()}};
}

DeleteAccountModal::DeleteAccountModal(bool dark, kit::Router* router, QWidget* parent)
    : QWidget(parent), _dark(dark), _needsPassword(accountHasPassword()), _router(router) {
    setObjectName(u"DeleteAccountModal"_s);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(16);
    _head = new QWidget(this);
    auto* head = new QHBoxLayout(_head);
    head->setContentsMargins(0, 0, 0, 0);
    auto* title = settingsLabel(dashboardText(this, u"delete_account"), 20, 700, _head);
    title->setStyleSheet(settingsTitleStyle(dark));
    head->addWidget(title, 1);
    QToolButton* close = settingsCloseButton(dark, _head);
    connect(close, &QToolButton::clicked, this, [this] { ModalService::close(this); });
    head->addWidget(close, 0, Qt::AlignTop);
    col->addWidget(_head);
    // The step shown scrolls when the window is too short for it. Only that step is in the layout's
    // sums, so the dialog is as tall as the step needs (the first one short, its buttons in view).
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(u"deleteStepScroll"_s);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    applyScrollBarLook(_scroll->verticalScrollBar());
    auto* holder = new QWidget;
    auto* steps = new QVBoxLayout(holder);
    steps->setContentsMargins(0, 0, 0, 0);
    _scroll->setWidget(holder);
    holder->setAutoFillBackground(false);   // after setWidget, which turns it on: the panel shows through
    // The step changed its height (the reason field appeared, a message wrapped): the dialog measures
    // itself again, and what no longer fits scrolls with its buttons in reach.
    kit::onLayoutRequest(holder, [this] {
        kit::measureAgain(this);
        fitScrollBar();
    });
    col->addWidget(_scroll, 1);

    // Step 1: the warning.
    auto* warn = new QWidget;
    warn->setObjectName(u"deleteStep1"_s);
    auto* wl = new QVBoxLayout(warn);
    wl->setContentsMargins(0, 0, 0, 0);
    wl->setSpacing(12);
    auto* text = settingsLabel(dashboardText(this, u"permanent_delete_warning"), 14, 400, warn);
    text->setStyleSheet(settingsMutedStyle(dark));
    wl->addWidget(text);
    wl->addSpacing(12);
    auto* proceed = settingsFilledButton(dashboardText(this, u"delete_account"), warn, 0xFFEF4444);
    proceed->setObjectName(u"proceedButton"_s);
    connect(proceed, &QPushButton::clicked, this, [this] {
        // Moving on only changes the step number; refresh then shows step 2 and resizes the
        // dialog.
        _step = 2;
        refresh();
    });
    wl->addWidget(proceed);
    auto* cancel1 = settingsCancelButton(dashboardText(this, u"cancel"), dark, warn);
    connect(cancel1, &QPushButton::clicked, this, [this] { ModalService::close(this); });
    wl->addWidget(cancel1);
    steps->addWidget(warn);
    _steps << warn;

    // Step 2: the reason (and the password of an account that has one).
    auto* why = new QWidget;
    why->setObjectName(u"deleteStep2"_s);
    auto* yl = new QVBoxLayout(why);
    yl->setContentsMargins(0, 0, 0, 0);
    yl->setSpacing(8);
    const std::optional<plugins::auth::User> user = AuthService::getUser();
    // Without a display name, a fixed fallback name fills the {name} placeholder.
    const QString name = user && !user->displayName.isEmpty() ? user->displayName : u"Ulemba"_s;
    auto* sorry = settingsLabel(fill(dashboardText(this, u"sorry_to_see_you_go"), u"{name}"_s, name), 14, 400, why);
    sorry->setObjectName(u"sorryText"_s);
    sorry->setStyleSheet(settingsMutedStyle(dark));
    yl->addWidget(sorry);
    yl->addSpacing(8);
    auto* selectOne = settingsLabel(dashboardText(this, u"select_one"), 14, 700, why);
    selectOne->setStyleSheet(settingsTitleStyle(dark));
    yl->addWidget(selectOne);
    for (int i = 0; i < reasons().size(); ++i) {
        auto* tile = new QPushButton(dashboardText(this, reasons()[i].first), why);
        tile->setObjectName(u"reason_"_s + QString::number(i));
        tile->setCursor(Qt::PointingHandCursor);
        tile->setCheckable(true);
        tile->setMinimumHeight(42);
        // Clicking a tile that is already chosen leaves it chosen, because refresh resets every
        // tile's checked state from _selected.
        connect(tile, &QPushButton::clicked, this, [this, i] { select(i); });
        yl->addWidget(tile);
        _tiles << tile;
    }
    CustomInput::Config other;
    other.hint = dashboardText(this, u"deleting_account_hint");
    other.controller = &_other;
    auto* otherInput = new CustomInput(other, why);
    otherInput->setObjectName(u"otherReasonField"_s);
    _otherField = otherInput;
    // Typing in the reason field re-runs refresh, so the delete button follows isButtonEnabled as
    // the text changes.
    connect(&_other, &kit::TextController::textChanged, this, [this] { refresh(); });
    yl->addWidget(_otherField);
    if (_needsPassword) {
        CustomInput::Config pass;
        pass.label = dashboardText(this, u"your_current_password");
        pass.hint = dashboardText(this, u"enter_your_password");
        pass.obscure = true;
        pass.controller = &_password;
        auto* passInput = new CustomInput(pass, why);
        passInput->setObjectName(u"currentPasswordField"_s);
        connect(&_password, &kit::TextController::textChanged, this, [this] { refresh(); });
        yl->addSpacing(8);
        yl->addWidget(passInput);
    }
    yl->addSpacing(16);
    _delete = settingsFilledButton(dashboardText(this, u"delete_account"), why, 0xFFEF4444);
    _delete->setObjectName(u"deleteButton"_s);
    connect(_delete, &QPushButton::clicked, this, [this] { _handleDeleteAccount(); });
    yl->addWidget(_delete);
    // Shown in place of the delete button while _deleting is set.
    _busy = new kit::ProgressRing(22, 2, QColor(0xEF, 0x44, 0x44), why);
    yl->addWidget(_busy, 0, Qt::AlignHCenter);
    auto* cancel2 = settingsCancelButton(dashboardText(this, u"cancel"), dark, why);
    cancel2->setObjectName(u"cancelButton"_s);
    connect(cancel2, &QPushButton::clicked, this, [this] { ModalService::close(this); });
    yl->addWidget(cancel2);
    steps->addWidget(why);
    _steps << why;
    // This first refresh hides all but the current step and styles the tiles and the button.
    refresh();
}

int DeleteAccountModal::heightForWidth(int width) const {
    const QMargins m = layout()->contentsMargins();
    // Clamped at 0, so a width narrower than the margins never gives a negative inner width.
    const int inner = std::max(0, width - m.left() - m.right());
    // The holder of the steps counts only the step shown.
    QLayout* steps = _scroll->widget()->layout();
    // The layout skips hidden steps, so this is the height of the visible step alone; the scroll
    // area's own hint is not used.
    const int stepHeight = steps->hasHeightForWidth() ? steps->totalHeightForWidth(inner) : steps->totalSizeHint().height();
    // The total is the margins, the head, one spacing and the step. The scroll area counts as tall
    // as its step, so scrolling only comes into play when the dialog gets less height than this.
    return m.top() + _head->sizeHint().height() + layout()->spacing() + stepHeight + m.bottom();
}

void DeleteAccountModal::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Every resize re-checks whether the step fits without a bar.
    fitScrollBar();
}

void DeleteAccountModal::fitScrollBar() {
    // A scroll bar shown while the dialog grew in (or while the step was longer) narrows the step, which
    // then wraps taller and keeps the bar: it goes whenever the step fits at the full width.
    QLayout* steps = _scroll->widget()->layout();
    // Measured at the scroll area's full width, as if no bar were taking space.
    const int needed = steps->totalHeightForWidth(_scroll->width());
    _scroll->setVerticalScrollBarPolicy(needed <= _scroll->height() ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}


QSize DeleteAccountModal::sizeHint() const {
    // Keeps the default width and takes the height from heightForWidth, so the hint follows the
    // step shown.
    const int width = QWidget::sizeHint().width();
    return {width, heightForWidth(width)};
}

void DeleteAccountModal::select(int index) {
    _selected = index;
    refresh();
}

void DeleteAccountModal::refresh() {
    // True only when the step to show is hidden right now, that is, on a switch. An out-of-range
    // _step gives a null widget and counts as no change.
    const bool stepChanged = _steps.value(_step - 1) && _steps.value(_step - 1)->isHidden();
    for (int i = 0; i < _steps.size(); ++i) _steps[i]->setVisible(i == _step - 1);
    if (stepChanged) {
        // A new step opens at its top, and the dialog takes its size.
        _scroll->verticalScrollBar()->setValue(0);
        kit::measureAgain(this);
    }
    for (int i = 0; i < _tiles.size(); ++i) {
        const bool on = _selected == i;
        _tiles[i]->setChecked(on);
        _tiles[i]->setStyleSheet(
            u"QPushButton { text-align: left; padding: 12px 14px; border-radius: 8px; background: %1; color: %2;"
            u" border: %3; font-weight: %4; }"_s.arg(
                _dark ? u"#0F172A"_s : u"#FAFAFA"_s, _dark ? u"#FFFFFF"_s : u"#0F131A"_s,
                on ? u"2px solid #327EFA"_s : (_dark ? u"1px solid #1E293B"_s : u"1px solid #EBEBEB"_s),
                on ? u"600"_s : u"400"_s));
        // The text is rebuilt with a filled or an empty circle before the label, so the mark
        // changes together with the style.
        _tiles[i]->setText((on ? u"\u25C9  "_s : u"\u25CB  "_s) + dashboardText(this, reasons()[i].first));
    }
    // The reason field shows only for the other reason, index 4.
    _otherField->setVisible(_selected == 4);
    // Accounts without a password skip this check; the others need a non-empty password typed.
    const bool passwordGiven = !_needsPassword || !_password.text().isEmpty();
    _delete->setEnabled(isButtonEnabled(_selected, _other.text()) && passwordGiven);
    // The delete button and the progress ring swap places while deleting.
    _delete->setVisible(!_deleting);
    _busy->setVisible(_deleting);
}

void DeleteAccountModal::_handleDeleteAccount() {
    // Guards against a second run and against a call while the button is disabled.
    if (_deleting || !_delete->isEnabled()) return;
    kit::detach([](DeleteAccountModal* dialog) -> QCoro::Task<> {
        auto alive = kit::alive(dialog);
        // The texts, router and window are read before any await, since the dialog may be gone
        // when they are needed. The router and window sit in QPointers that become null if
        // deleted.
        const QString failed = dashboardText(dialog, u"error_deleting_account");
        const QString deleted = dashboardText(dialog, u"account_deleted_message");
        QPointer<kit::Router> router = dialog->_router;
        QPointer<QWidget> context = dialog->window();
        // The busy state shows before the first await, so the button cannot be pressed again.
        dialog->_deleting = true;
        dialog->refresh();
        // The choice, reason text and password are copied now, so edits made in the dialog during
        // the awaits do not change what is sent.
        const std::optional<QVariantMap> payload = DeleteAccountModal::payload(dialog->_selected, dialog->_other.text());
        const bool needsPassword = dialog->_needsPassword;
        const QString password = dialog->_password.text();
        try {
            // An account with a password proves who asks first; a wrong one deletes nothing.
            if (needsPassword) co_await reauthenticate(password);
            co_await FunctionService::callFunction(u"deleteAccount"_s, payload);
            // Local media is dropped only after the server call succeeded, and before sign-out.
            forgetCachedMedia();
            co_await AuthService::signOut();
            if (alive) {
                // The toast goes to the saved window, since the dialog itself is being closed.
                ModalService::close(dialog);
                if (context) ToastService::show(context, deleted, std::nullopt, ToastType::success);
                if (router) router->go(u"/auth"_s);
            }
        } catch (...) {
            // The message of the caught error fills the {error} placeholder of the failure text.
            const QString error = kit::Error::current().text();
            if (alive) ToastService::show(dialog, fill(failed, u"{error}"_s, error), QColor::fromRgba(kRed), ToastType::error);
        }
        // After success, the close may already have destroyed the dialog, and the guard stops
        // before touching it. Otherwise the busy state is cleared and the form is enabled again,
        // for example to retry after a wrong password.
        if (!alive) co_return;
        dialog->_deleting = false;
        dialog->refresh();
    }(this));
}

// ---- password --------------------------------------------------------------------------------------

ChangePasswordModal::ChangePasswordModal(bool narrow, bool dark, QWidget* parent) : QWidget(parent), _dark(dark) {
    setObjectName(u"ChangePasswordModal"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 12, 20, 28);
    outer->setSpacing(0);
    auto* holder = new QWidget(this);
    // As tall as the view shown: the short success view does not keep the form's height.
    _stack = new kit::CurrentPageStack(holder);
    outer->addWidget(holder);

    auto* form = new QWidget;
    form->setObjectName(u"FormView"_s);
    auto* col = new QVBoxLayout(form);
    // The narrow variant starts with a grabber and no top margin; the wide one has 8 pixels above
    // the title.
    col->setContentsMargins(0, narrow ? 0 : 8, 0, 0);
    col->setSpacing(0);
    if (narrow) {
        col->addWidget(settingsGrabber(dark, form), 0, Qt::AlignHCenter);
        col->addSpacing(16);
    }
    auto* head = new QHBoxLayout;
    auto* title = settingsLabel(dashboardText(this, u"change_password_title"), 22, 600, form);
    title->setStyleSheet(settingsTitleStyle(dark));
    head->addWidget(title, 1);
    QToolButton* close = settingsCloseButton(dark, form);
    connect(close, &QToolButton::clicked, this, [this] { ModalService::close(this); });
    head->addWidget(close);
    col->addLayout(head);
    col->addSpacing(4);
    auto* subtitle = settingsLabel(dashboardText(this, u"change_password_subtitle"), 13, 400, form);
    subtitle->setStyleSheet(settingsMutedStyle(dark));
    col->addWidget(subtitle);
    col->addSpacing(20);
    // The current password first: without it anyone at an unlocked screen could change it.
    CustomInput::Config current;
    current.label = dashboardText(this, u"your_current_password");
    current.hint = dashboardText(this, u"enter_your_password");
    current.obscure = true;
    current.controller = &_current;
    // Each edit re-checks the rules and the button state.
    current.onChanged = [this](const QString&) { refresh(); };
    auto* currentInput = new CustomInput(current, form);
    currentInput->setObjectName(u"currentPasswordField"_s);
    col->addWidget(currentInput);
    col->addSpacing(12);
    CustomInput::Config next;
    next.label = dashboardText(this, u"set_your_new_password");
    next.hint = dashboardText(this, u"enter_your_password");
    next.obscure = true;
    next.controller = &_new;
    next.onChanged = [this](const QString&) { refresh(); };   // after 300 ms without typing
    auto* newInput = new CustomInput(next, form);
    newInput->setObjectName(u"newPasswordField"_s);
    col->addWidget(newInput);
    col->addSpacing(16);
    auto* marks = new QGridLayout;
    marks->setHorizontalSpacing(12);
    marks->setVerticalSpacing(10);
    // The keys are in the same order as the rule flags in refresh, which pairs _marks[i] with
    // _shownRules[i].
    const QStringList keys{u"eight_twelve"_s, u"special_characters"_s, u"uppercase_character"_s, u"numerical_value"_s};
    for (int i = 0; i < keys.size(); ++i) {
        auto* mark = settingsLabel({}, 12, 500, form);
        mark->setObjectName(u"rule_"_s + keys[i]);
        // The plain label text is kept in a property, so refresh can put a mark in front of it
        // without fetching the text again.
        mark->setProperty("labelText", dashboardText(this, keys[i]));
        // Two per row: indices 0 and 1 on the first row, 2 and 3 on the second.
        marks->addWidget(mark, i / 2, i % 2);
        _marks << mark;
    }
    col->addLayout(marks);
    col->addSpacing(28);
    _set = settingsFilledButton(dashboardText(this, u"set_new_password_button"), form);
    _set->setObjectName(u"setPasswordButton"_s);
    connect(_set, &QPushButton::clicked, this, [this] { _handleSetNewPassword(); });
    col->addWidget(_set);
    col->addSpacing(10);
    auto* cancel = settingsCancelButton(dashboardText(this, u"cancel"), dark, form);
    connect(cancel, &QPushButton::clicked, this, [this] { ModalService::close(this); });
    col->addWidget(cancel);
    col->addSpacing(8);
    _stack->addWidget(form);

    auto* success = new QWidget;
    success->setObjectName(u"SuccessView"_s);
    auto* sc = new QVBoxLayout(success);
    sc->setContentsMargins(0, 12, 0, 12);
    sc->setSpacing(8);
    sc->addWidget(new kit::SvgIcon(u":/svgs/icons/check_circle.svg"_s, QColor(0x12, 0xB7, 0x6A), 64, success), 0,
                  Qt::AlignHCenter);
    auto* st = settingsLabel(dashboardText(this, u"new_password_set_title"), 22, 700, success);
    st->setAlignment(Qt::AlignCenter);
    st->setStyleSheet(settingsTitleStyle(dark));
    sc->addWidget(st);
    auto* ss = settingsLabel(dashboardText(this, u"new_password_set_subtitle"), 13, 400, success);
    ss->setAlignment(Qt::AlignCenter);
    ss->setStyleSheet(settingsMutedStyle(dark));
    sc->addWidget(ss);
    sc->addSpacing(24);
    auto* done = settingsFilledButton(dashboardText(this, u"done"), success);
    done->setObjectName(u"doneButton"_s);
    connect(done, &QPushButton::clicked, this, [this] { ModalService::close(this); });
    sc->addWidget(done);
    _stack->addWidget(success);
    refresh();
}

void ChangePasswordModal::refresh() {
    const PasswordRules rules = PasswordRules::of(_new.text());
    // Same order as the keys in the constructor.
    _shownRules = {rules.eightToTwelve, rules.specialChar, rules.upperCase, rules.number};
    for (int i = 0; i < _marks.size(); ++i) {
        const bool met = _shownRules[i];
        _marks[i]->setText((met ? u"\u2713 "_s : u"\u25CB "_s) + _marks[i]->property("labelText").toString());
        _marks[i]->setStyleSheet(met ? u"color: #12B76A;"_s : (_dark ? u"color: rgba(255,255,255,0.38);"_s : u"color: #9BBFF9;"_s));
    }
    // The button needs every rule met and a non-empty current password.
    const bool valid = rules.valid() && !_current.text().isEmpty();
    // While loading, the button stays enabled, but a click returns at once in
    // _handleSetNewPassword because _loading is set.
    _set->setEnabled(valid || _loading);
    settingsSetButtonBusy(_set, _loading, dashboardText(this, u"set_new_password_button"));
}

void ChangePasswordModal::_handleSetNewPassword() {
    // Checks the rules again instead of relying on the button state; the current password is left
    // to the re-authentication.
    if (_loading || !PasswordRules::of(_new.text()).valid()) return;
    kit::detach([](ChangePasswordModal* dialog) -> QCoro::Task<> {
        auto alive = kit::alive(dialog);
        dialog->_loading = true;
        dialog->refresh();
        const QString current = dialog->_current.text();
        const QString next = dialog->_new.text();   // exactly as typed
        try {
            // Checked at save time, so an account without a password provider gets an error toast
            // and no server call.
            if (!accountHasPassword())
                throw kit::ErrorException(kit::Error{u"no-password"_s, u"This account has no password to change."_s});
            // A wrong current password throws here, before updatePassword, so the password stays
            // unchanged.
            co_await reauthenticate(current);
            co_await AuthService::auth().updatePassword(next);
            if (alive) {
                // Switches the stack to page 1, the success view, and cross-fades to it from the
                // form.
                dialog->_success = true;
                QWidget* from = dialog->_stack->widget(0);
                QWidget* to = dialog->_stack->widget(1);
                dialog->_stack->setCurrentWidget(to);
                settingsCrossFade(from, to);
            }
        } catch (...) {
            const QString error = kit::Error::current().text();
            // The caught error's message is appended to a fixed prefix.
            if (alive) ToastService::show(dialog, u"Failed to update password: "_s + error, std::nullopt, ToastType::error);
        }
        if (!alive) co_return;
        // Loading is cleared after success too; the success view's done button is then the way
        // out.
        dialog->_loading = false;
        dialog->refresh();
    }(this));
}
