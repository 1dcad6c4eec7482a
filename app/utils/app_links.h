// Router locations made from what reaches the application from outside: links addressed to it and
// push notifications.
#pragma once

#include <QString>
#include <QUrl>

// Query keys under which a link from outside hands a conversation its first message and attachments.
// They only fill the composer: a link can never send a message or upload a file on the user's behalf,
// so the keys that make the conversation screen send (initialPrompt, mediaUrl) never survive a link.
inline constexpr char16_t kDraftPromptKey[] = u"draftPrompt";
inline constexpr char16_t kDraftMediaUrlKey[] = u"draftMediaUrl";

// The router location for a link: the "vornix" scheme by host ("app", "threads", the web host, empty,
// or any other), web links by their path, then "/threads/..." moved under "/app" and the query
// appended. From the query, "initialPrompt" becomes kDraftPromptKey and "mediaUrl" becomes
// kDraftMediaUrlKey holding only its http(s) items (the key is dropped when none is left).
QString locationForLink(const QUrl& link, const QString& webHost);

// "/app/threads/<threadId>?targetChatId=<chatId>" (and "&authorId=<owner>" for a thread of another
// owner), each encoded so that none can add path segments or query keys.
QString threadLocation(const QString& threadId, const QString& chatId, const QString& authorId = {});

// Whether the router location shows the conversation threadId: its path is "/app/threads/<threadId>"
// with the id compared as a whole segment ("t1" is not shown while "t12" is).
bool isViewingThread(const QString& location, const QString& threadId);

// Whether an id taken from a link or a device store can name one document: not empty, and no "/" (which
// would address another place in the store) nor a bare "." or "..".
bool isUsableDocumentId(const QString& id);

// What a log line may say about a link or router location: its scheme, host and the shape of its
// path, with every segment that is not a fixed route word (ids, invite codes) shown as ":id" and the
// query reduced to its keys. Links carry invite codes and sign-in tokens, which never reach a log.
QString routeShape(const QString& linkOrLocation);
