// Private chats, group chats and their invitation links: creating them, resetting and deleting a
// group's link, turning a conversation into a group, and joining a group through a link. Every
// operation is a read or write of the owner's thread document; failures reach the caller.
#pragma once

#include <QCoroTask>
#include <QString>

class GroupChatService {
public:
    // A group link as stored: the code it carries now and whether it was deleted.
    struct LinkState {
        QString code;          // the stored `inviteCode`, else the thread id
        bool deleted = false;  // the stored `linkDeleted`
    };

    // Adds the incognito "Private Chat" of userId; answers its id.
    static QCoro::Task<QString> createPrivateChat(QString userId);
    // Adds "New Group Chat" with the signed-in account as its only member; answers its id.
    static QCoro::Task<QString> createGroupChat(QString userId);

    static QCoro::Task<LinkState> linkState(QString ownerId, QString threadId);
    // Stores a new code (the old link stops working) and answers it.
    static QCoro::Task<QString> resetLink(QString ownerId, QString threadId);
    static QCoro::Task<> deleteLink(QString ownerId, QString threadId);
    // Makes the signed-in user's conversation a public group.
    static QCoro::Task<> convertToGroup(QString userId, QString threadId);

    // Adds the signed-in user to the group that the link's code names under ownerId (the thread of that
    // id, else the one whose live link carries the code) and answers that thread's id. A member or the
    // owner is let through without a write. Fails when no live link carries the code.
    static QCoro::Task<QString> join(QString code, QString ownerId);

    // The member entry of the signed-in account: uid, name, email, avatar and the local time as
    // ISO-8601 text without zone.
    static QVariantMap memberEntry(const QString& userId);
};
