// The links of group invitations and shared conversations, on the product's web host, and the codes
// that group links carry.
#pragma once

#include <QString>

// 10 characters of a–z and 0–9, each drawn uniformly from the system's cryptographic source: a code
// is what lets a stranger into a group, so it must not be guessable.
QString newInviteCode();

// "https://{host}/gc/u/{code}?authorId={owner}" (the code is the thread id until the link is reset).
QString groupInviteLink(const QString& code, const QString& ownerId);
// "https://{host}/app/threads/{threadId}?authorId={owner}&invitegc=true" (a converted conversation).
QString conversationInviteLink(const QString& threadId, const QString& ownerId);
// "https://{host}/app/threads/{threadId}?authorId={owner}" (a shared conversation).
QString sharedConversationLink(const QString& threadId, const QString& ownerId);
// The router location of a joined group: "/app/threads/{id}?authorId={owner}&isGroup=true".
QString groupThreadLocation(const QString& threadId, const QString& ownerId);
