// The two dialogs of the side bar's new-chat menu: a private (incognito) chat that stays out of the
// history, and a group chat that opens under its invitation link.
#pragma once

#include <QCoroTask>

class QWidget;

class NewPrivateChatModal {
public:
    static QCoro::Task<> show(QWidget* context, bool isDark);
};

class NewGroupChatModal {
public:
    static QCoro::Task<> show(QWidget* context, bool isDark);
};
