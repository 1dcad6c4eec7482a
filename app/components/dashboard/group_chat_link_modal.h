// The dialog of a group's invitation link: the link as stored (copy it, reset it, delete it), or,
// once deleted, a button that makes a new one.
#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

class GroupChatLinkModal {
public:
    // Opens the dialog over context's window and completes when it has closed.
    static QCoro::Task<> show(QWidget* context, QString threadId, QString ownerId, bool isDark);
};
