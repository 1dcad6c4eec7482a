// The conversation app bar's menu button: a frosted square that opens the conversation's actions
// (members, group link, rename or share, files, exports, leave, delete for the owner).
#pragma once

#include "app/components/chat/chat_icon_button.h"
#include "app/components/dashboard/thread_menu_model.h"

#include <QPointer>

#include <optional>

class GroupChatHeaderPanel;

class GroupChatHeaderMenu : public ChatIconButton {
    Q_OBJECT
public:
    struct Fields {
        QString threadId;
        std::optional<QString> ownerId;   // the thread's author when the conversation is someone else's
        QString title;
        bool isOwner = true;
        bool isDark = false;
        bool isGroup = false;
    };

    // `actionContext`: the widget whose window the dialogs and toasts of the actions open over; it
    // should outlive this button (the app bar rebuilds its buttons, it stays).
    GroupChatHeaderMenu(Fields fields, QWidget* actionContext, QWidget* parent = nullptr);

    // Builds the menu for every conversation app bar.
    static void install();

    const Fields& fields() const { return _fields; }
    // The owner the actions use: the given owner, else the signed-in user, else empty.
    QString actionOwner() const;
    GroupChatHeaderPanel* open();

    // What a chosen entry does, with the owner the menu had when it opened.
    static void runAction(QWidget* context, threadmenu::Action action, const Fields& fields, const QString& owner);

private:

    Fields _fields;
    QPointer<QWidget> _context;
};
