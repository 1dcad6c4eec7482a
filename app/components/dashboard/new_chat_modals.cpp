/*
 * Builds the two new-chat dialogs on ModalService. Each primary button runs a coroutine that needs
 * a signed-in user, creates the thread through GroupChatService, closes the dialog and moves the
 * router to the new thread. The group flow then opens GroupChatLinkModal, detached, over the
 * window, so the link is offered on top of the new conversation.
 */
#include "app/components/dashboard/new_chat_modals.h"

#include "app/components/dashboard/chat_dialog_frame.h"
#include "app/components/dashboard/dashboard_texts.h"
#include "app/components/dashboard/group_chat_link_modal.h"
#include "app/components/form/custom_button.h"
#include "app/services/group_chat_service.h"
#include "app/services/modal_service.h"
#include "app/services/signed_in_user.h"
#include "app/services/toast_service.h"
#include "app/utils/invite_links.h"
#include "kit/async/alive.h"
#include "kit/async/error.h"
#include "kit/async/task.h"
#include "kit/router/router.h"

#include <QHBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<> startPrivate(ChatDialogFrame* frame, QPointer<kit::Router> router) {
    const QString uid = signedInUserId();
    // With nobody signed in, the router goes to /auth and the dialog is left as it is.
    if (uid.isEmpty()) {
        if (router) router->go(u"/auth"_s);
        co_return;
    }
    auto alive = kit::alive(frame);
    try {
        const QString id = co_await GroupChatService::createPrivateChat(uid);
        // The alive guard is tested after the await, so a dialog that closed while the chat was
        // being created is left alone.
        if (!alive) co_return;
        // The dialog is closed before navigating. The new thread's path is /app/threads/ followed
        // by the returned id.
        ModalService::close(frame);
        if (router) router->push(u"/app/threads/"_s + id);
    } catch (...) {
        const QString error = kit::Error::current().text();
        if (alive)
            ToastService::show(frame, dashboardText(frame, u"failed_to_start_private") + u": "_s + error, std::nullopt,
                               ToastType::error);
    }
}

QCoro::Task<> startGroup(ChatDialogFrame* frame, QPointer<kit::Router> router, QPointer<QWidget> context, bool isDark) {
    const QString uid = signedInUserId();
    if (uid.isEmpty()) {
        if (router) router->go(u"/auth"_s);
        co_return;
    }
    auto alive = kit::alive(frame);
    try {
        const QString id = co_await GroupChatService::createGroupChat(uid);
        if (!alive) co_return;
        ModalService::close(frame);
        // The group's location comes from groupThreadLocation with the new id and the creator's
        // id. The link dialog that follows is detached, and it is skipped if the host window held
        // in the QPointer is gone.
        if (router) router->push(groupThreadLocation(id, uid));
        // The link dialog opens on top of the new conversation.
        if (context) kit::detach(GroupChatLinkModal::show(context, id, uid, isDark));
    } catch (...) {
        const QString error = kit::Error::current().text();
        if (alive)
            ToastService::show(frame, dashboardText(frame, u"failed_to_create_group") + u": "_s + error, std::nullopt,
                               ToastType::error);
    }
}

}  // namespace

QCoro::Task<> NewPrivateChatModal::show(QWidget* context, bool isDark) {
    // The router is looked up when the dialog opens and held as a QPointer, so navigation is
    // skipped if it is gone by the time the chat exists.
    QPointer<kit::Router> router = kit::Router::of(context);
    auto build = [=](QWidget* ctx) -> QWidget* {
        auto* frame = new ChatDialogFrame(dashboardText(ctx, u"private_chat"), dashboardText(ctx, u"private_chat_modal_desc"),
                                          dashboardText(ctx, u"start_private_chat"), isDark, ctx);
        frame->setObjectName(u"NewPrivateChatModal"_s);
        frame->primaryButton()->setAction([=] { return startPrivate(frame, router); });
        return frame;
    };
    co_await ModalService::show(context, build, 440);
}

QCoro::Task<> NewGroupChatModal::show(QWidget* context, bool isDark) {
    QPointer<kit::Router> router = kit::Router::of(context);
    // The link dialog needs a widget that outlives this dialog: the window it opens over.
    QPointer<QWidget> host = context ? context->window() : nullptr;
    auto build = [=](QWidget* ctx) -> QWidget* {
        auto* frame = new ChatDialogFrame(dashboardText(ctx, u"new_group_chat"), dashboardText(ctx, u"new_group_chat_desc"),
                                          dashboardText(ctx, u"start_group_chat"), isDark, ctx);
        frame->setObjectName(u"NewGroupChatModal"_s);
        frame->primaryButton()->setAction([=] { return startGroup(frame, router, host, isDark); });
        return frame;
    };
    co_await ModalService::show(context, build, 440);
}
