// The dialog that renames a conversation or a group: a field that starts with the current title.
#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

class RenameChatModal {
public:
    // Opens the dialog over context's window and completes when it has closed.
    static QCoro::Task<> show(QWidget* context, QString threadId, QString ownerId, QString title, bool isGroup,
                              bool isDark);
};
