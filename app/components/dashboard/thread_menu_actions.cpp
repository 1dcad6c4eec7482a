#include "app/components/dashboard/thread_menu_actions.h"

#include "app/components/dashboard/dashboard_texts.h"
#include "app/components/dashboard/delete_chat_modal.h"
#include "app/components/dashboard/rename_chat_modal.h"
#include "app/services/chat_service.h"
#include "app/services/toast_service.h"
#include "kit/async/alive.h"
#include "kit/async/error.h"
#include "kit/async/task.h"

#include <QLoggingCategory>
#include <QWidget>

Q_LOGGING_CATEGORY(lcThreadMenu, "vornix.threadmenu")

namespace threadmenu {

QCoro::Task<> handlePin(QWidget* context, ThreadItemMenu::Target target) {
    auto alive = kit::alive(context);
    try {
        const bool pinned = co_await ChatService::togglePinThread(target.ownerId, target.threadId, target.isPinned);
        if (alive)
            ToastService::show(context, dashboardText(context, pinned ? u"threadPinned" : u"threadUnpinned"), std::nullopt,
                               ToastType::success);
    } catch (...) {
        // Silent for the user; kept in the log for whoever looks into it.
        qCDebug(lcThreadMenu).noquote() << "Pin toggle failed: " + kit::Error::current().text();
    }
}

void runAction(QWidget* context, Action action, const ThreadItemMenu::Target& target, bool isDark) {
    switch (action) {
        case Action::TogglePin: kit::detach(handlePin(context, target)); break;
        case Action::Rename:
            kit::detach(RenameChatModal::show(context, target.threadId, target.ownerId, target.title, target.isGroup, isDark));
            break;
        case Action::Delete:
            kit::detach(DeleteChatModal::show(context, target.threadId, target.ownerId, target.isGroup, isDark));
            break;
        default:
            // Group links, invitations, members, leaving, files and the exports open dialogs of
            // their own that this build does not have yet.
            qCDebug(lcThreadMenu) << "Thread menu: no dialog for this entry yet";
            break;
    }
}

}  // namespace threadmenu
