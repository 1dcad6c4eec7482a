/*
 * Confirms and performs the permanent deletion of a conversation or group thread. show builds a
 * danger-styled ChatDialogFrame through ModalService, choosing its texts by isGroup. It attaches
 * deleteThread as the primary button's action. The router is looked up from the caller's context
 * before the dialog opens and held weakly, so navigation is skipped if the router is gone.
 */
#include "app/components/dashboard/delete_chat_modal.h"

#include "app/components/dashboard/chat_dialog_frame.h"
#include "app/components/dashboard/dashboard_texts.h"
#include "app/components/form/custom_button.h"
#include "app/services/function_service.h"
#include "app/services/modal_service.h"
#include "app/services/toast_service.h"
#include "kit/async/alive.h"
#include "kit/async/error.h"
#include "kit/router/router.h"

using namespace Qt::StringLiterals;

namespace {
// The primary button: the backend deletes the thread (and its messages); the dialog then closes and
// the dashboard opens. A failure keeps the dialog open and says why.
QCoro::Task<> deleteThread(ChatDialogFrame* frame, QString threadId, QString ownerId, QPointer<kit::Router> router) {
    // After the await the frame may already be destroyed, so each later step that touches it first
    // checks this guard.
    auto alive = kit::alive(frame);
    try {
        QVariantMap payload;   // built before the wait: g++ 12 cannot keep a braced list across it
        payload.insert(u"threadId"_s, threadId);
        payload.insert(u"authorId"_s, ownerId);
        // The owner id is sent under the key authorId, next to the thread id.
        co_await FunctionService::callFunction(u"deleteThread"_s, payload);
        if (!alive) co_return;
        ToastService::show(frame, dashboardText(frame, u"chat_deleted"), std::nullopt, ToastType::success);
        // The dialog closes with a true result, and the page moves to /app only while the router
        // still exists.
        ModalService::close(frame, true);
        if (router) router->go(u"/app"_s);
    } catch (...) {
        const QString error = kit::Error::current().text();
        if (alive)
            ToastService::show(frame, dashboardText(frame, u"failed_to_delete") + u": "_s + error, std::nullopt,
                               ToastType::error);
    }
}
}  // namespace

QCoro::Task<> DeleteChatModal::show(QWidget* context, QString threadId, QString ownerId, bool isGroup, bool isDark) {
    QPointer<kit::Router> router = kit::Router::of(context);
    // Texts are read through the modal's own context ctx, which ModalService hands in when it
    // builds the dialog.
    auto build = [=](QWidget* ctx) -> QWidget* {
        auto* frame = new ChatDialogFrame(dashboardText(ctx, isGroup ? u"delete_group_chat" : u"delete_chat"),
                                          dashboardText(ctx, isGroup ? u"delete_group_chat_desc" : u"delete_chat_desc"),
                                          dashboardText(ctx, isGroup ? u"delete_group" : u"delete_chat"), isDark, ctx);
        frame->setObjectName(u"DeleteChatModal"_s);
        frame->setDanger(true);
        frame->primaryButton()->setAction([frame, threadId, ownerId, router] {
            return deleteThread(frame, threadId, ownerId, router);
        });
        return frame;
    };
    // The dialog is 440 wide, and the call completes only once it has closed.
    co_await ModalService::show(context, build, 440);
}
