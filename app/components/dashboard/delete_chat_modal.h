// The dialog that deletes a conversation or a group for good (the backend removes its messages too).
#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

class DeleteChatModal {
public:
    // Opens the dialog over context's window and completes when it has closed.
    static QCoro::Task<> show(QWidget* context, QString threadId, QString ownerId, bool isGroup, bool isDark);
};
