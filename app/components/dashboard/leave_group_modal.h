// Leaving a group: the member is taken out of it; the group and its messages stay for the others.
#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

class LeaveGroupModal {
public:
    // Opens the dialog over context's window and completes when it has closed.
    static QCoro::Task<> show(QWidget* context, QString threadId, QString ownerId, bool isDark);
};
