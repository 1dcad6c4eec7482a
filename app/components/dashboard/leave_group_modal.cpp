#include "app/components/dashboard/leave_group_modal.h"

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
// The backend takes a member out of the group ("deleteThread" called by a member leaves).
QCoro::Task<> leave(ChatDialogFrame* frame, QString threadId, QString ownerId, QPointer<kit::Router> router) {
    // Sends threadId, and ownerId as authorId, to the deleteThread backend function. On success it
    // shows the left-group toast, closes the dialog with true as its result and goes to /app if
    // the router still exists. On failure the dialog stays open with an error toast, as long as
    // the frame is still alive.
    auto alive = kit::alive(frame);
    try {
        QVariantMap payload;
        payload.insert(u"threadId"_s, threadId);
        payload.insert(u"authorId"_s, ownerId);
        co_await FunctionService::callFunction(u"deleteThread"_s, payload);
        if (!alive) co_return;
        ToastService::show(frame, dashboardText(frame, u"left_group"), std::nullopt, ToastType::info);
        ModalService::close(frame, true);
        if (router) router->go(u"/app"_s);
    } catch (...) {
        const QString error = kit::Error::current().text();
        if (alive) ToastService::show(frame, u"Failed to leave group: "_s + error, std::nullopt, ToastType::error);
    }
}
}  // namespace

QCoro::Task<> LeaveGroupModal::show(QWidget* context, QString threadId, QString ownerId, bool isDark) {
    // Looked up once from context and held as a QPointer, so navigation is skipped if the router
    // is gone when leaving finishes.
    QPointer<kit::Router> router = kit::Router::of(context);
    auto build = [=](QWidget* ctx) -> QWidget* {
        auto* frame = new ChatDialogFrame(dashboardText(ctx, u"leave_group_chat"), dashboardText(ctx, u"leave_group_desc"),
                                          dashboardText(ctx, u"leave_group_chat"), isDark, ctx);
        frame->setObjectName(u"LeaveGroupModal"_s);
        // The same text serves as the title and the button label, and the frame is drawn in its
        // danger style.
        frame->setDanger(true);
        frame->primaryButton()->setAction([=] { return leave(frame, threadId, ownerId, router); });
        return frame;
    };
    co_await ModalService::show(context, build, 440);
}
