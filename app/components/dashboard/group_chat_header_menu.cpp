/*
 * Builds the conversation app bar's menu button and sends the entry chosen in its panel to an
 * action. install puts a factory in the app bar's hooks, so each app bar makes a button from the
 * thread id, owner, title and flags it passes. A click opens a GroupChatHeaderPanel, whose chosen
 * signal runs runAction with a copy of the button's fields and the owner worked out when the menu
 * opened. Share goes to the app bar's share dialog; every other action goes to
 * threadmenu::runAction.
 */
#include "app/components/dashboard/group_chat_header_menu.h"

#include "app/components/chat/vorn_app_bar.h"
#include "app/components/dashboard/group_chat_header_panel.h"
#include "app/components/dashboard/thread_menu_actions.h"
#include "app/services/signed_in_user.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcHeaderMenu, "vornix.headermenu")

using namespace Qt::StringLiterals;

GroupChatHeaderMenu::GroupChatHeaderMenu(Fields fields, QWidget* actionContext, QWidget* parent)
    : ChatIconButton(u":/svgs/dashboard/menu.svg"_s, 16, fields.isDark ? QColor(0xE2E8F0) : QColor(0x334155), 33, parent),
      _fields(std::move(fields)), _context(actionContext) {
    setCircle(_fields.isDark ? QColor(0x1E293B) : QColor(0xFCFDFE),
              _fields.isDark ? QColor(255, 255, 255, 26) : QColor(0xE9EAEB), 1);
    setRadius(10);
    setAccessibleName(u"Menu"_s);
    // Each click opens a new panel; the panel returned by open is not kept by the button.
    connect(this, &QAbstractButton::clicked, this, [this] { open(); });
}

void GroupChatHeaderMenu::install() {
    VornAppBar::hooks().headerMenu = [](const QString& threadId, const QString& ownerId, const QString& title,
                                        bool isOwner, bool isDark, bool isGroup, QWidget* parent) -> QWidget* {
        // An empty owner id becomes nullopt, so actionOwner falls back to the signed-in user. The
        // app bar's parent serves as both the widget parent and the action context.
        Fields f{threadId, ownerId.isEmpty() ? std::nullopt : std::optional<QString>(ownerId), title, isOwner, isDark,
                 isGroup};
        return new GroupChatHeaderMenu(std::move(f), parent, parent);
    };
}

QString GroupChatHeaderMenu::actionOwner() const {
    // An owner that is set but empty counts as no owner: an ownerId of "" returns
    // signedInUserId().
    if (_fields.ownerId && !_fields.ownerId->isEmpty()) return *_fields.ownerId;
    return signedInUserId();
}

GroupChatHeaderPanel* GroupChatHeaderMenu::open() {
    auto* panel = GroupChatHeaderPanel::open(this, _fields.isGroup, _fields.isOwner, _fields.isDark);
    // The app bar rebuilds its buttons when the conversation's title changes, so the action must not
    // depend on this button still being there.
    QPointer<QWidget> context = _context ? _context : QPointer<QWidget>(this);
    // The receiver is context, so the connection ends when that widget is destroyed, and the
    // lambda checks the QPointer as well. Fields and owner are captured by value when the menu
    // opens, so the action still has them after the app bar has rebuilt this button.
    connect(panel, &GroupChatHeaderPanel::chosen, context.data(),
            [context, fields = _fields, owner = actionOwner()](threadmenu::Action action) {
                if (context) runAction(context, action, fields, owner);
            });
    return panel;
}

void GroupChatHeaderMenu::runAction(QWidget* context, threadmenu::Action action, const Fields& fields,
                                    const QString& owner) {
    // Share is handled here and not by the shared thread menu; when openShareChat returns false
    // the only result is a debug log.
    if (action == threadmenu::Action::Share) {
        if (!VornAppBar::openShareChat(context, fields.threadId, owner, fields.isDark))
            qCDebug(lcHeaderMenu) << "Conversation menu: no share dialog in this build";
        return;
    }
    threadmenu::runAction(context, action, {owner, fields.threadId, fields.title, false, fields.isGroup, true}, fields.isDark);
}
