/*
 * Builds the invitation-link dialog: a ChatDialogFrame holding a LinkPanel that shows the stored
 * link on one elided line. The panel has a copy button and, for the owner only, a menu to reset or
 * delete the link. show builds the frame through ModalService and starts the panel's load without
 * awaiting it. load reads the link state, and apply redraws the text, the box and the primary
 * button from _code and _deleted. Reset and delete change that state only after GroupChatService
 * succeeds, and each coroutine checks an alive guard before touching the widget after an await.
 */
#include "app/components/dashboard/group_chat_link_modal.h"

#include "app/theme/menu_look.h"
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
#include <QMenu>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

// One line of text, cut with an ellipsis where it does not fit.
class ElidedLine : public QWidget {
public:
    ElidedLine(QColor colour, QWidget* parent) : QWidget(parent), _colour(colour) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The height is fixed at one text line plus 4 pixels; the width stretches with the row.
        setFixedHeight(fontMetrics().height() + 4);
    }
    void setText(const QString& text) {
        _text = text;
        setToolTip(text);
        update();
    }
    const QString& text() const { return _text; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(_colour);
        // The text is elided on each paint from the current width, so a resize cuts it again. The
        // full text stays in the tooltip.
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(_text, Qt::ElideRight, width()));
    }

private:
    QColor _colour;
    QString _text;
};

// The dialog's state: the link as the thread stores it, read when the dialog opens; reset and delete
// change it only once the store has taken the write. Only the owner resets or deletes the link (a
// group stays closed when its owner closed it); a member copies it while it is open.
class LinkPanel : public QWidget {
public:
    LinkPanel(ChatDialogFrame* frame, QString threadId, QString ownerId, bool isDark)
        : QWidget(frame), _frame(frame), _threadId(std::move(threadId)), _ownerId(std::move(ownerId)),
          _isOwner(!_ownerId.isEmpty() && _ownerId == signedInUserId()) {
        setObjectName(u"GroupChatLinkPanel"_s);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        _box = new QWidget(this);
        _box->setObjectName(u"GroupLinkBox"_s);
        _box->setAttribute(Qt::WA_StyledBackground);
        _box->setStyleSheet(u"#GroupLinkBox { border: 1.2px solid #327EFA; border-radius: 10px; background: %1; }"_s.arg(
            isDark ? u"#1E293B"_s : u"#FFFFFF"_s));
        auto* row = new QHBoxLayout(_box);
        row->setContentsMargins(12, 8, 6, 8);
        row->setSpacing(4);
        _line = new ElidedLine(isDark ? QColor(0xE2E8F0) : QColor(0x0F172A), _box);
        _line->setObjectName(u"GroupLinkText"_s);
        row->addWidget(_line, 1);
        const QColor tint = isDark ? QColor(0xCBD5E1) : QColor(0x475569);
        auto* copy = new ChatIconButton(u":/svgs/chat/copy.svg"_s, 16, tint, 28, _box);
        copy->setObjectName(u"GroupLinkCopy"_s);
        copy->setAccessibleName(dashboardText(frame, u"copy_link"));
        // kit::detach starts the copy coroutine from the click handler without awaiting it.
        QObject::connect(copy, &QAbstractButton::clicked, this, [this] { kit::detach(copyLink()); });
        row->addWidget(copy);
        auto* more = new ChatIconButton(u":/svgs/chat/more_vertical.svg"_s, 16, tint, 28, _box);
        more->setObjectName(u"GroupLinkMore"_s);
        _menu = new QMenu(this);
        _menu->setObjectName(u"GroupLinkMenu"_s);
        applyMenuLook(_menu, isDark);
        QAction* reset = _menu->addAction(dashboardText(frame, u"reset_link"));
        reset->setObjectName(u"reset"_s);
        QAction* remove = _menu->addAction(dashboardText(frame, u"delete_link"));
        remove->setObjectName(u"delete"_s);
        QObject::connect(reset, &QAction::triggered, this, [this] { kit::detach(resetLink()); });
        QObject::connect(remove, &QAction::triggered, this, [this] { kit::detach(deleteLink()); });
        QObject::connect(more, &QAbstractButton::clicked, this, [this, more] {
            // Places the menu's right edge on the button's right edge, just below the button.
            _menu->popup(more->mapToGlobal(QPoint(more->width() - _menu->sizeHint().width(), more->height())));
        });
        row->addWidget(more);
        // Only the owner sees the reset and delete menu; a member can still copy the link.
        more->setVisible(_isOwner);
        column->addWidget(_box);
        _box->hide();
        _frame->primaryButton()->setDisabled(true);   // until the stored link is known
        // The action is chosen on each press from the current state: copy while the link exists,
        // make a new link for the owner once it is deleted, and otherwise do nothing. In that last
        // case apply has already disabled the button.
        _frame->primaryButton()->setAction([this]() -> QCoro::Task<> {
            if (!_deleted) return copyLink();
            if (_isOwner) return resetLink();
            return closed();
        });
    }

    // Reads the stored link; until then nothing can be copied.
    QCoro::Task<> load() {
        auto alive = kit::alive(this);
        try {
            const GroupChatService::LinkState state = co_await GroupChatService::linkState(_ownerId, _threadId);
            // If the dialog closed during the read, the result is dropped.
            if (!alive) co_return;
            _code = state.code;
            _deleted = state.deleted;
            apply();
        } catch (...) {
            // On failure apply never runs, so the box stays hidden and the primary button stays
            // disabled.
            const QString error = kit::Error::current().text();
            if (alive) ToastService::show(this, error, std::nullopt, ToastType::error);
        }
    }

private:
    void apply() {
        // The line gets its text even when the link is deleted, but the box holding it is then
        // hidden.
        _line->setText(groupInviteLink(_code, _ownerId));
        _box->setVisible(!_deleted);
        CustomButton* primary = _frame->primaryButton();
        // Deleted with the owner viewing: the label is create_new_group_chat_link. In every other
        // case it is copy_link.
        primary->setLabel(dashboardText(this, _deleted && _isOwner ? u"create_new_group_chat_link" : u"copy_link"));
        // A member has nothing to copy once the owner has deleted the link, and may not make a new one.
        primary->setDisabled(_deleted && !_isOwner);
    }

    static QCoro::Task<> closed() { co_return; }

    QCoro::Task<> copyLink() {
        // Nothing is copied before load has set a code, or after the link was deleted.
        if (_deleted || _code.isEmpty()) co_return;
        const QString link = groupInviteLink(_code, _ownerId);
        const QString copiedKey = u"group_chat_link_copied"_s;
        // Passing true closes the dialog once the copy succeeds.
        co_await group_links::copyLink(this, link, copiedKey, true);
    }

    QCoro::Task<> resetLink() {
        auto alive = kit::alive(this);
        try {
            // The service returns the new code, which the dialog shows only after the store has
            // taken it.
            const QString code = co_await GroupChatService::resetLink(_ownerId, _threadId);
            if (!alive) co_return;
            _code = code;
            // A reset also brings back a deleted link, so the box reappears and the primary button
            // reads copy_link again.
            _deleted = false;
            apply();
            ToastService::show(this, dashboardText(this, u"reset_link"), std::nullopt, ToastType::success);
        } catch (...) {
            // The stored link stays as it was, and so does the dialog.
            const QString error = kit::Error::current().text();
            if (alive) ToastService::show(this, error, std::nullopt, ToastType::error);
        }
    }

    QCoro::Task<> deleteLink() {
        auto alive = kit::alive(this);
        try {
            co_await GroupChatService::deleteLink(_ownerId, _threadId);
            if (!alive) co_return;
            // The code is kept but no longer shown: the box hides, and a member's primary button
            // turns disabled.
            _deleted = true;
            apply();
            ToastService::show(this, dashboardText(this, u"delete_link"), std::nullopt, ToastType::info);
        } catch (...) {
            const QString error = kit::Error::current().text();
            if (alive) ToastService::show(this, error, std::nullopt, ToastType::error);
        }
    }

    ChatDialogFrame* _frame;
    QString _threadId;
    QString _ownerId;
    bool _isOwner;
    QString _code;
    bool _deleted = false;
    QWidget* _box;
    ElidedLine* _line;
    QMenu* _menu;
};

}  // namespace

QCoro::Task<> GroupChatLinkModal::show(QWidget* context, QString threadId, QString ownerId, bool isDark) {
    auto build = [=](QWidget* ctx) -> QWidget* {
        auto* frame = new ChatDialogFrame(dashboardText(ctx, u"group_chat_link"), dashboardText(ctx, u"group_chat_link_desc"),
                                          dashboardText(ctx, u"copy_link"), isDark, ctx);
        frame->setObjectName(u"GroupChatLinkModal"_s);
        auto* panel = new LinkPanel(frame, threadId, ownerId, isDark);
        frame->addContent(panel);
        // The load is started detached, so the dialog appears at once with the primary button
        // disabled until the link state arrives.
        kit::detach(panel->load());
        return frame;
    };
    co_await ModalService::show(context, build, 440);
}
