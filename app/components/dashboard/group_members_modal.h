// The members of a group: a row per member with picture, name and the "you" / "admin" labels, and a
// button that copies the group's invitation link.
#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

class QWidget;

class GroupMembersModal {
public:
    // memberIds: the thread's stored members; when empty, the signed-in user alone is listed.
    static QCoro::Task<> show(QWidget* context, QString threadId, QString ownerId, QStringList memberIds, bool isDark);
    // Name shown for a member: the profile's displayName, else its name, else `you` for the signed-in
    // user and `member` for others (text keys resolved by the caller).
    static QString displayName(const QVariantMap& profile, bool isSelf, const QString& youText, const QString& memberText);
};
