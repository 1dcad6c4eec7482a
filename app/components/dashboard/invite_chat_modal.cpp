/*
 * Shows a two-state dialog for turning a one-to-one conversation into a group. show wraps the
 * first frame, the offer to convert, in a holder widget with its own layout. The offer's button
 * runs convert, which stores the conversion through GroupChatService and then swaps a second frame
 * into that layout in place of the first. The second frame shows the invitation link built from
 * the thread and owner ids, and its copy icon and its primary button both copy that same link
 * through group_links::copyLink.
 */
#include "app/components/dashboard/invite_chat_modal.h"

#include "app/components/chat/chat_icon_button.h"
#include "app/components/dashboard/chat_dialog_frame.h"
#include "app/components/dashboard/dashboard_texts.h"
#include "app/components/dashboard/group_link_actions.h"
#include "app/components/form/custom_button.h"
#include "app/services/group_chat_service.h"
#include "app/services/modal_service.h"
#include "app/services/signed_in_user.h"
#include "app/services/toast_service.h"
#include "app/utils/invite_links.h"
#include "kit/async/alive.h"
#include "kit/async/error.h"
#include "kit/async/task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace {

// Builds a caption above a bordered box that holds the link in a read-only, frameless line edit,
// with a copy icon beside it; the colours follow isDark.
QWidget* linkField(QWidget* ctx, const QString& link, bool isDark) {
    auto* holder = new QWidget;
    holder->setObjectName(u"InviteLinkField"_s);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* label = new QLabel(dashboardText(ctx, u"group_chat_link"), holder);
    label->setStyleSheet(isDark ? u"color: #CBD5E1;"_s : u"color: #334155;"_s);
    column->addWidget(label);
    auto* box = new QWidget(holder);
    box->setObjectName(u"InviteLinkBox"_s);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(u"#InviteLinkBox { border: 1px solid %1; border-radius: 10px; background: %2; }"_s.arg(
        isDark ? u"#334155"_s : u"#E2E8F0"_s, isDark ? u"#1E293B"_s : u"#FFFFFF"_s));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(10, 4, 4, 4);
    auto* text = new QLineEdit(link, box);
    text->setObjectName(u"InviteLinkText"_s);
    text->setReadOnly(true);
    text->setFrame(false);
    // Scrolls back to the start, so a link longer than the box shows its beginning rather than its
    // end.
    text->setCursorPosition(0);
    text->setStyleSheet(isDark ? u"background: transparent; color: #E2E8F0;"_s : u"background: transparent; color: #0F172A;"_s);
    row->addWidget(text, 1);
    auto* copy = new ChatIconButton(u":/svgs/chat/copy.svg"_s, 16, isDark ? QColor(0xCBD5E1) : QColor(0x475569), 28, box);
    copy->setObjectName(u"InviteLinkCopy"_s);
    // The holder is the connection's context, so the slot goes away with the field. The click
    // handler cannot await, so the copy task is detached.
    QObject::connect(copy, &QAbstractButton::clicked, holder, [holder, link] {
        kit::detach(group_links::copyLink(holder, link, u"group_chat_link_copied"_s, true));
    });
    row->addWidget(copy);
    column->addWidget(box);
    return holder;
}

// Before: the offer to convert. After the conversion was stored: the link to copy.
QWidget* buildFrame(QWidget* ctx, QString threadId, QString ownerId, bool isDark, bool converted);

// Does nothing while no user is signed in, which leaves the offer on screen. The alive guard is
// tested after the await, before the frame is touched again.
QCoro::Task<> convert(ChatDialogFrame* frame, QString threadId, QString ownerId, bool isDark) {
    const QString uid = signedInUserId();
    if (uid.isEmpty()) co_return;
    auto alive = kit::alive(frame);
    try {
        co_await GroupChatService::convertToGroup(uid, threadId);
        if (!alive) co_return;
        // The same dialog, now in its second state.
        QWidget* ctx = frame->parentWidget() ? frame->parentWidget() : frame;
        // An empty ownerId falls back to the signed-in user's id as the owner that the link is
        // built from.
        QWidget* next = buildFrame(ctx, threadId, ownerId.isEmpty() ? uid : ownerId, isDark, true);
        // The frame's parent is the holder made in show, and its column layout lets replaceWidget
        // put the new frame in the same slot. With no layout, the new frame is deleted and the
        // offer stays.
        if (auto* layout = frame->parentWidget() ? frame->parentWidget()->layout() : nullptr) {
            layout->replaceWidget(frame, next);
            next->show();
            frame->hide();
            // Hidden now and deleted later rather than at once, because this coroutine was started
            // by the frame's own button.
            frame->deleteLater();
        } else {
            delete next;
        }
    } catch (...) {
        // The error text is read inside the handler. The toast is shown only while the frame still
        // exists.
        const QString error = kit::Error::current().text();
        if (alive)
            ToastService::show(frame, dashboardText(frame, u"failed_to_create_group") + u": "_s + error, std::nullopt,
                               ToastType::error);
    }
}

QWidget* buildFrame(QWidget* ctx, QString threadId, QString ownerId, bool isDark, bool converted) {
    if (!converted) {
        auto* frame = new ChatDialogFrame(dashboardText(ctx, u"inviteToChat"), QString(), dashboardText(ctx, u"start_group_chat"),
                                          isDark, ctx);
        frame->setObjectName(u"InviteChatModal"_s);
        auto* text = new QLabel;
        text->setTextFormat(Qt::RichText);
        text->setWordWrap(true);
        // The label is rich text for the bold lead, so both translated strings are HTML-escaped
        // and only the added <b> markup is interpreted.
        text->setText(u"<b>"_s + dashboardText(ctx, u"convert_to_group_chat").toHtmlEscaped() + u"</b> "_s +
                      dashboardText(ctx, u"convert_to_group_chat_desc").toHtmlEscaped());
        text->setStyleSheet(isDark ? u"color: #94A3B8;"_s : u"color: #627188;"_s);
        frame->addContent(text);
        frame->primaryButton()->setAction([=] { return convert(frame, threadId, ownerId, isDark); });
        return frame;
    }
    auto* frame = new ChatDialogFrame(dashboardText(ctx, u"share_group_chat_link"), dashboardText(ctx, u"share_group_chat_link_desc"),
                                      dashboardText(ctx, u"copy_group_chat_link"), isDark, ctx);
    frame->setObjectName(u"InviteChatModalConverted"_s);
    const QString link = conversationInviteLink(threadId, ownerId);
    frame->addContent(linkField(ctx, link, isDark));
    frame->primaryButton()->setAction(
        [frame, link] { return group_links::copyLink(frame, link, u"group_chat_link_copied"_s, true); });
    return frame;
}

}  // namespace

QCoro::Task<> InviteChatModal::show(QWidget* context, QString threadId, QString ownerId, bool isDark) {
    // The frame is wrapped so the dialog can swap it for the converted state in place.
    auto build = [=](QWidget* ctx) -> QWidget* {
        auto* holder = new QWidget;
        holder->setObjectName(u"InviteChatHolder"_s);
        auto* column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(buildFrame(ctx, threadId, ownerId, isDark, false));
        return holder;
    };
    co_await ModalService::show(context, build, 440);
}
