/*
 * Opens a rename dialog whose input starts with the current title, fully selected. Pressing Enter
 * clicks the primary button, so Enter and the button take the same path into save. save trims the
 * input, stores a real change through ChatService::renameThread and closes the dialog with the new
 * name as its result. The group flag only picks the texts.
 */
#include "app/components/dashboard/rename_chat_modal.h"

#include "app/components/dashboard/chat_dialog_frame.h"
#include "app/components/dashboard/dashboard_texts.h"
#include "app/components/form/custom_button.h"
#include "app/components/form/custom_input.h"
#include "app/services/chat_service.h"
#include "app/services/modal_service.h"
#include "app/services/toast_service.h"
#include "kit/async/alive.h"
#include "kit/async/error.h"

#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace {
// Saving: an empty or unchanged name just closes; a failure keeps the dialog open and says why.
QCoro::Task<> save(ChatDialogFrame* frame, CustomInput* input, QString threadId, QString ownerId, QString title,
                   bool isGroup) {
    // Example: with the title Plans, an input of "  Plans " trims to Plans and closes with no
    // call, and so does an input of spaces only.
    const QString next = input->text().trimmed();
    if (next.isEmpty() || next == title) {
        ModalService::close(frame);
        co_return;
    }
    auto alive = kit::alive(frame);
    try {
        co_await ChatService::renameThread(ownerId, threadId, next);
        // Checked after the await, so a frame closed in the meantime is not used for the toast or
        // the close.
        if (!alive) co_return;
        ToastService::show(frame, dashboardText(frame, isGroup ? u"group_renamed" : u"chat_renamed"), std::nullopt,
                           ToastType::success);
        // The new name is passed back as the dialog's result.
        ModalService::close(frame, next);
    } catch (...) {
        const QString error = kit::Error::current().text();
        if (alive)
            ToastService::show(frame, dashboardText(frame, u"failed_to_rename") + u": "_s + error, std::nullopt,
                               ToastType::error);
    }
}
}  // namespace

QCoro::Task<> RenameChatModal::show(QWidget* context, QString threadId, QString ownerId, QString title, bool isGroup,
                                    bool isDark) {
    auto build = [=](QWidget* ctx) -> QWidget* {
        auto* frame = new ChatDialogFrame(dashboardText(ctx, isGroup ? u"rename_group" : u"rename_chat"),
                                          dashboardText(ctx, isGroup ? u"edit_name_group_chat_desc" : u"rename_chat_desc"),
                                          dashboardText(ctx, u"save_name"), isDark, ctx);
        frame->setObjectName(u"RenameChatModal"_s);
        CustomInput::Config config;
        config.label = dashboardText(ctx, isGroup ? u"group_name" : u"chat_name");
        config.hint = config.label;
        config.initialText = title;
        auto* input = new CustomInput(config);
        input->setObjectName(u"RenameChatField"_s);
        frame->addContent(input);
        frame->primaryButton()->setAction([=] { return save(frame, input, threadId, ownerId, title, isGroup); });
        QObject::connect(input->lineEdit(), &QLineEdit::returnPressed, frame, [frame] { frame->primaryButton()->click(); });
        // With the whole title selected, typing replaces it.
        input->lineEdit()->selectAll();
        return frame;
    };
    co_await ModalService::show(context, build, 440);
}
