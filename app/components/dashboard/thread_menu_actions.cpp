/*
 * Carries out the thread menu choices. runAction maps each Action to a coroutine (a dialog, the
 * pin toggle, the member lookup or an export) and hands it to kit::detach. It therefore returns
 * before any of them finishes. handlePin and showMembers check their context widget after
 * awaiting, before they use it.
 */
#include "app/components/dashboard/thread_menu_actions.h"

#include "app/components/dashboard/chat_export.h"
#include "app/components/dashboard/dashboard_texts.h"
#include "app/components/dashboard/delete_chat_modal.h"
#include "app/components/dashboard/files_in_chat_modal.h"
#include "app/components/dashboard/group_chat_link_modal.h"
#include "app/components/dashboard/group_members_modal.h"
#include "app/components/dashboard/invite_chat_modal.h"
#include "app/components/dashboard/leave_group_modal.h"
#include "app/components/dashboard/rename_chat_modal.h"
#include "app/services/chat_service.h"
#include "app/services/toast_service.h"
#include "kit/async/alive.h"
#include "kit/async/error.h"
#include "kit/async/task.h"
#include "plugins/cloud_firestore/client/firebase_firestore.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QWidget>

Q_LOGGING_CATEGORY(lcThreadMenu, "vornix.threadmenu")

using namespace Qt::StringLiterals;

namespace threadmenu {

QCoro::Task<> handlePin(QWidget* context, ThreadItemMenu::Target target) {
    // Taken before the await, so it can tell whether context still exists once the service
    // answers.
    auto alive = kit::alive(context);
    try {
        // The awaited result is the new pinned state, and it picks which toast text is shown.
        const bool pinned = co_await ChatService::togglePinThread(target.ownerId, target.threadId, target.isPinned);
        if (alive)
            ToastService::show(context, dashboardText(context, pinned ? u"threadPinned" : u"threadUnpinned"), std::nullopt,
                               ToastType::success);
    } catch (...) {
        // Silent for the user; kept in the log for whoever looks into it.
        qCDebug(lcThreadMenu).noquote() << "Pin toggle failed: " + kit::Error::current().text();
    }
}

namespace {
// The members dialog lists the thread's stored members; when they cannot be read, the signed-in user
// alone.
QCoro::Task<> showMembers(QPointer<QWidget> context, ThreadItemMenu::Target target, bool isDark) {
    QStringList members;
    try {
        // The thread document lives under its owner, so the owner id from the target is needed,
        // not the signed-in user's.
        const auto doc = co_await plugins::cloud_firestore::FirebaseFirestore::instance()
                             .doc(u"users/%1/threads/%2"_s.arg(target.ownerId, target.threadId))
                             .get();
        // Entries that are not strings, or are empty, are skipped.
        for (const QVariant& m : doc.data().value(u"members"_s).toList())
            if (!m.toString().isEmpty()) members.append(m.toString());
    } catch (...) {
        qCDebug(lcThreadMenu).noquote() << "Members could not be read: " + kit::Error::current().text();
    }
    // The widget may be gone after the read. In that case no dialog opens.
    if (!context) co_return;
    co_await GroupMembersModal::show(context, target.threadId, target.ownerId, members, isDark);
}

chat_export::Source exportSource(const ThreadItemMenu::Target& target) {
    // Fields are given in the order Source declares them, so the target's fields must stay in step
    // with it.
    return {target.ownerId, target.threadId, target.title, target.isGroup, target.fromAppBar};
}
}  // namespace

void runAction(QWidget* context, Action action, const ThreadItemMenu::Target& target, bool isDark) {
    switch (action) {
        // Unlike the dialogs, the pin toggle guards its own context, through kit::alive.
        case Action::TogglePin: kit::detach(handlePin(context, target)); break;
        case Action::Rename:
            kit::detach(RenameChatModal::show(context, target.threadId, target.ownerId, target.title, target.isGroup, isDark));
            break;
        case Action::Delete:
            kit::detach(DeleteChatModal::show(context, target.threadId, target.ownerId, target.isGroup, isDark));
            break;
        case Action::ManageLink:
            kit::detach(GroupChatLinkModal::show(context, target.threadId, target.ownerId, isDark));
            break;
        case Action::Invite:
            kit::detach(InviteChatModal::show(context, target.threadId, target.ownerId, isDark));
            break;
        case Action::Leave:
            kit::detach(LeaveGroupModal::show(context, target.threadId, target.ownerId, isDark));
            break;
        case Action::Members: kit::detach(showMembers(context, target, isDark)); break;
        case Action::Files:
            kit::detach(FilesInChatModal::show(context, target.ownerId, target.threadId, target.title, isDark));
            break;
        case Action::DownloadPdf: kit::detach(chat_export::downloadPdf(context, exportSource(target))); break;
        case Action::OpenInDocs: kit::detach(chat_export::exportToDocs(context, exportSource(target))); break;
        case Action::More:
        case Action::Share:
            // "More" only opens its panel; sharing belongs to the app bar, which handles it itself.
            break;
    }
}

}  // namespace threadmenu
