// Inviting people to a one-to-one conversation: it first becomes a group, then its invitation link
// is shown for copying.
#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

class InviteChatModal {
public:
    // Opens the dialog over context's window and completes when it has closed.
    static QCoro::Task<> show(QWidget* context, QString threadId, QString ownerId, bool isDark);
};
