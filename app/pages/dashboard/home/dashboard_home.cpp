/*
 * Builds the "/app" start page inside a scroll area: a column at most 780 pixels wide, held
 * between two equal stretches, holds the wheel, the greeting, the chips and the composer. A chip
 * puts its prompt in the composer and sets its tool. Typed text that homerules::intentForLabel
 * matches to a chip label also sets a tool. The greeting follows both the profile stream and the
 * sign-in state. A send goes through _handleStartChat, and a change of look rebuilds the chips,
 * because each set of chips is drawn for one look.
 */
#include "app/pages/dashboard/home/dashboard_home.h"

#include "app/components/dashboard/dashboard_texts.h"
#include "app/components/dashboard/rotating_wheel.h"
#include "app/components/dashboard/suggestions.h"
#include "app/utils/home_rules.h"
#include "app/providers/providers.h"
#include "app/services/auth_service.h"
#include "app/services/chat_service.h"
#include "app/services/toast_service.h"
#include "app/theme/app_theme.h"
#include "app/theme/responsive.h"
#include "app/components/chat/chat_text_field.h"
#include "kit/async/alive.h"
#include "kit/async/error.h"
#include "kit/async/task.h"
#include "kit/router/router.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
constexpr int kMaxWidth = 780;
}  // namespace

DashboardHome::DashboardHome(QWidget* parent) : QWidget(parent) {
    setObjectName(u"DashboardHome"_s);
    const bool dark = AppTheme::isDark();
    // The look last laid out for; applyTheme(false) compares against it so that repeated events do
    // nothing unless the look really changed.
    _dark = dark;
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_scroll);

    // The content is at least as tall as the page and centred in it.
    _page = new QWidget;
    _scroll->setWidget(_page);
    _page->setAutoFillBackground(false);   // after setWidget, which turns it on: the page frame shows through
    _pageLayout = new QVBoxLayout(_page);
    _pageLayout->setContentsMargins(32, 24, 32, 24);
    _pageLayout->addStretch(1);
    auto* column = new QWidget(_page);
    column->setMaximumWidth(kMaxWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* centre = new QHBoxLayout;
    centre->addWidget(column, 1);
    _pageLayout->addLayout(centre);
    _pageLayout->addStretch(1);

    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new RotatingWheel(column), 0, Qt::AlignHCenter);
    col->addSpacing(24);
    _greeting = new QLabel(column);
    _greeting->setObjectName(u"homeGreeting"_s);
    _greeting->setAlignment(Qt::AlignCenter);
    _greeting->setWordWrap(true);
    col->addWidget(_greeting);
    col->addSpacing(24);
    _suggestions = new Suggestions(chipLabels(), dark, column);
    col->addWidget(_suggestions, 0, Qt::AlignHCenter);
    _column = col;
    col->addSpacing(32);
    // The composer keeps this callback, so it checks that the page still exists before it starts a
    // send.
    QPointer<DashboardHome> self(this);
    _composer = new CustomChatBox(
        &_controller, false, dark, &_intent,
        [self](const QString& text, const std::optional<QString>& intent, const QStringList& files) {
            if (self) kit::detach(self->_handleStartChat(text, files, intent));
        },
        false, column);
    col->addWidget(_composer);

    connectChips();
    connect(&_controller, &kit::TextController::textChanged, this, &DashboardHome::_onChatTextChanged);
    kit::watch(this, userDocStreamProvider, [this] { updateGreeting(); });
    kit::watch(this, authStateProvider, [this] { updateGreeting(); });
    updateGreeting();
    applyWidth();
    applyTheme(true);
}

void DashboardHome::connectChips() {
    connect(_suggestions, &Suggestions::chipTapped, this, [this](int i) {
        // Index i is valid here because chipLabels builds the labels in the order of
        // homerules::suggestions(), so chip i and rule i are the same suggestion.
        const auto& chip = homerules::suggestions().at(i);
        _controller.setText(chip.prompt);   // the field puts the cursor at the end
        // Typing goes on where the prompt ends (before a tool's picker, which opens over it).
        _composer->textField()->setFocus(Qt::OtherFocusReason);
        _composer->textField()->moveCursor(QTextCursor::End);
        // The tool is set after setText, so the chip's own tool is the one that stays even if the
        // text change has already set a tool through _onChatTextChanged.
        _intent.set(chip.intent);
    });
}

void DashboardHome::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The program's look changed.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) applyTheme(false);
}

void DashboardHome::applyTheme(bool force) {
    const bool dark = AppTheme::isDark();
    // The constructor has already stored the current look in _dark, so it passes force; without
    // force, this first call would return before styling anything.
    if (!force && dark == _dark) return;
    _dark = dark;
    _greeting->setStyleSheet(dark ? u"color: #FFFFFF;"_s : u"color: #0F172A;"_s);
    _composer->setDark(dark);
    // The chips are drawn for one look; a new look gets new chips in the same place.
    const int at = _column->indexOf(_suggestions);
    auto* fresh = new Suggestions(chipLabels(), dark, _suggestions->parentWidget());
    _column->insertWidget(at, fresh, 0, Qt::AlignHCenter);
    delete _suggestions;
    _suggestions = fresh;
    connectChips();
}

DashboardHome::~DashboardHome() = default;

QStringList DashboardHome::chipLabels() const {
    QStringList labels;
    for (const auto& s : homerules::suggestions()) labels << dashboardText(this, s.labelKey);
    return labels;
}

void DashboardHome::_onChatTextChanged() {
    // Only a match changes the tool: text that matches no chip label leaves the chosen tool as it
    // is.
    if (auto intent = homerules::intentForLabel(_controller.text(), chipLabels())) _intent.set(*intent);
}

void DashboardHome::updateGreeting() {
    QString nickname, profileName, displayName;
    const auto& profile = userDocStreamProvider().value();
    if (profile.hasValue() && profile.value()) {
        nickname = profile.value()->nickname.value_or(QString());
        profileName = profile.value()->name.value_or(QString());
    }
    const auto& auth = authStateProvider().value();
    if (auth.hasValue() && auth.value()) displayName = auth.value()->displayName.value_or(QString());
    const auto greeting = homerules::greeting(nickname, profileName, displayName);
    // When homerules::greeting finds nothing in the nickname, the profile name or the display
    // name, the stock question is shown.
    _greeting->setText(greeting.value_or(dashboardText(this, u"hello_what_do_you_need_help_with_today")));
}

void DashboardHome::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyWidth();
}

void DashboardHome::applyWidth() {
    const bool wide = Responsive::isWide(this);
    // _wide starts at -1, so the first call always lays out (int(true) is 1 and int(false) is 0).
    // After that, only crossing the wide boundary resets the margins and the font.
    if (int(wide) == _wide) return;
    _wide = wide;
    const int side = wide ? 32 : 16;
    _pageLayout->setContentsMargins(side, 24, side, 24);
    QFont f = _greeting->font();
    f.setPixelSize(wide ? 26 : 22);
    f.setWeight(QFont::DemiBold);
    _greeting->setFont(f);
}

void DashboardHome::setBusy(bool busy) {
    _busy = busy;
    _composer->setSending(busy);
}

QCoro::Task<> DashboardHome::_handleStartChat(QString text, QStringList attachmentUrls, std::optional<QString> intent) {
    // With no text and no attachments nothing happens, and the busy state is never set.
    if (text.isEmpty() && attachmentUrls.isEmpty()) co_return;
    // Tracks whether the page still exists across the waits; every use of the page after a
    // co_await checks it first.
    auto alive = kit::alive(this);
    setBusy(true);
    // The composer is cleared before the network wait; if the send fails, restoreLastSend puts the
    // text, the tool and the attachments back.
    _controller.clear();
    try {
        if (!AuthService::getUser()) {
            co_await AuthService::anonymousAuth();
            // Guest sign-in can finish without a user. In that case the busy state is dropped and
            // nothing is sent.
            if (!AuthService::getUser()) {
                if (alive) setBusy(false);
                co_return;
            }
        }
        const QString uid = AuthService::getUser()->uid;
        // The thread is created with firstPrompt, which falls back to kAttachmentOnlyPrompt when
        // only attachments were sent. The location carries the unsubstituted prompt, which may be
        // empty, together with the tool and the attachments.
        const QString prompt = homerules::withIntentPrefix(text, intent.value_or(QString()));
        // Named before the wait: g++ 12 destroys a conditional's temporary twice across co_await.
        const QString firstPrompt = prompt.isEmpty() ? QString::fromUtf16(homerules::kAttachmentOnlyPrompt) : prompt;
        const QString threadId = co_await ChatService::createThread(uid, firstPrompt);
        if (alive)
            if (auto* router = kit::Router::of(this))
                router->push(homerules::conversationLocation(threadId, prompt, intent, attachmentUrls));
    } catch (...) {
        // The error text is read inside the handler, while the caught exception is still the
        // current one.
        const QString error = kit::Error::current().text();
        if (alive) {
            // Nothing was sent: the typed text, the tool and the attachments go back into the composer.
            _composer->restoreLastSend();
            ToastService::show(this, u"Failed to start chat: "_s + error, std::nullopt, ToastType::error);
        }
    }
    // This clears the busy state after both a success and a caught failure; the early return
    // without a user clears it itself.
    if (alive) setBusy(false);
}
