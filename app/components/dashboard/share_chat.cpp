/*
 * Builds the share dialog as a column: a title, a line of text, a SocialShare row, a copy button
 * and a done button. The constructor starts publish() without awaiting it. publish() records its
 * outcome in _published and _publishError, then emits publishFinished. ready() waits for that
 * signal only if publishing has not finished yet, and shows a toast when it failed. Both the copy
 * button and the network buttons go through ready(), so the link is handed out only once the
 * conversation has been made public.
 */
#include "app/components/dashboard/share_chat.h"

#include "app/components/chat/vorn_app_bar.h"
#include "app/components/dashboard/dashboard_texts.h"
#include "app/components/dashboard/social_share.h"
#include "app/components/form/custom_button.h"
#include "app/services/chat_service.h"
#include "app/services/modal_service.h"
#include "app/services/signed_in_user.h"
#include "app/services/toast_service.h"
#include "app/theme/app_theme.h"
#include "app/utils/invite_links.h"
#include "kit/async/alive.h"
#include "kit/async/error.h"
#include "kit/async/task.h"
#include "plugins/clipboard/client/clipboard.h"

#include <QCoroSignal>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ShareChat::ShareChat(QString threadId, QString ownerId, QWidget* parent)
    : QWidget(parent), _threadId(std::move(threadId)), _ownerId(std::move(ownerId)) {
    setObjectName(u"ShareChat"_s);
    setMaximumWidth(420);
    // The fallback must come before link() is called for SocialShare below, because the link is
    // built from _ownerId once and kept.
    if (_ownerId.isEmpty()) _ownerId = signedInUserId();   // the viewer's own conversation
    const bool dark = AppTheme::isDark();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    auto* title = new QLabel(dashboardText(this, u"share_chat"), this);
    title->setAlignment(Qt::AlignCenter);
    QFont tf = title->font();
    tf.setPixelSize(24);
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    title->setStyleSheet(dark ? u"color: #FDFDFD;"_s : u"color: #1A1208;"_s);
    column->addWidget(title);
    column->addSpacing(8);
    auto* text = new QLabel(dashboardText(this, u"share_this_chat_with_your_friends_and_family"), this);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    QFont xf = text->font();
    xf.setPixelSize(14);
    text->setFont(xf);
    text->setStyleSheet(dark ? u"color: #CBD5E1;"_s : u"color: #475569;"_s);
    column->addWidget(text);
    column->addSpacing(20);
    // The callbacks hold a QPointer rather than this. A call that arrives after the dialog is gone
    // then returns false or does nothing instead of touching a dead object.
    QPointer<ShareChat> self(this);
    column->addWidget(new SocialShare(
        link(),
        [self]() -> QCoro::Task<bool> {
            if (!self) co_return false;
            co_return co_await self->ready();
        },
        [self]() -> QCoro::Task<> {
            if (self) co_await self->copy();
        },
        dark, this));
    column->addSpacing(20);
    auto* copyButton = new CustomButton(dashboardText(this, u"copy_link_to_chat"), this);
    copyButton->setObjectName(u"ShareChatCopy"_s);
    copyButton->setMinimumHeight(44);
    // The button is given copy()'s task, so a tap runs the same path as the copy request from
    // SocialShare.
    copyButton->setAction([this] { return copy(); });
    column->addWidget(copyButton);
    column->addSpacing(8);
    auto* done = new CustomButton(dashboardText(this, u"done"), this);
    done->setObjectName(u"ShareChatDone"_s);
    done->setMinimumHeight(44);
    done->setBackgroundColor(dark ? QColor(0x1E293B) : QColor(Qt::white));
    done->setLabelColor(dark ? QColor(0xE2E8F0) : QColor(0x334155));
    done->setBorderColor(dark ? QColor(0x334155) : QColor(0xE2E8F0));
    done->setShadow(false);
    done->setAction([this]() -> QCoro::Task<> {
        // Closes the modal that holds this dialog.
        ModalService::close(this);
        co_return;
    });
    column->addWidget(done);
    // A conversation is public from the moment its share dialog opens.
    if (_threadId.isEmpty()) {
        // With no thread there is nothing to publish. It is marked finished with an error, so
        // ready() never waits for a signal that would not come, and every copy or share shows this
        // text.
        _published = true;
        _publishError = u"No conversation to share"_s;
    } else {
        // Detached: the constructor returns at once, and the outcome arrives later through
        // publishFinished.
        kit::detach(publish());
    }
}

void ShareChat::install() {
    // Registers a factory with the app bar. Each call builds a new dialog without a parent.
    VornAppBar::hooks().shareChat = [](const QString& threadId, const QString& ownerId) -> QWidget* {
        return new ShareChat(threadId, ownerId);
    };
}

QString ShareChat::link() const { return sharedConversationLink(_threadId, _ownerId); }

QCoro::Task<> ShareChat::publish() {
    auto alive = kit::alive(this);
    std::optional<QString> error;
    try {
        co_await ChatService::publishThread(_ownerId, _threadId);
    } catch (...) {
        error = kit::Error::current().text();
    }
    // The state is written only while the dialog still exists. _published is set before the
    // signal, so a ready() resumed by it sees the final state.
    if (!alive) co_return;
    _published = true;
    _publishError = error;
    Q_EMIT publishFinished();
}

QCoro::Task<bool> ShareChat::ready() {
    auto alive = kit::alive(this);
    // Suspends until publishFinished only if publish() has not finished yet. Otherwise it goes
    // straight on.
    if (!_published) co_await qCoro(this, &ShareChat::publishFinished);
    if (!alive) co_return false;
    if (_publishError) {
        // The link would open nothing: say so and hand nothing out.
        ToastService::show(this, *_publishError, std::nullopt, ToastType::error);
        co_return false;
    }
    co_return true;
}

QCoro::Task<> ShareChat::copy() {
    auto alive = kit::alive(this);
    const bool ok = co_await ready();
    // A false ready() has already shown its toast, so nothing more is said here.
    if (!ok || !alive) co_return;
    try {
        const QString text = link();
        co_await plugins::clipboard::Clipboard::setText(text);
    } catch (...) {
        const QString error = kit::Error::current().text();
        // A clipboard failure is reported with the error's own text, and no success toast follows.
        if (alive) ToastService::show(this, error, std::nullopt, ToastType::error);
        co_return;
    }
    if (alive) ToastService::show(this, dashboardText(this, u"chat_link_copied"), std::nullopt, ToastType::success);
}
