// Reads conversations exported from another assistant (or from Vornix itself):
//  - JSON: a list of conversations, or an object holding one under "conversations", "threads" or
//    "payload.threads"; a conversation has a title ("title"/"name") and messages, either as a list
//    ("messages"/"chat_messages", each with a role — user/human or assistant/ai/model/bot — and text
//    as "text"/"content"/"parts") or as a "mapping" of message nodes;
//  - text: a transcript whose lines start with "User:"/"You:"/"Me:" or "Assistant:"/"AI:"/"Bot:".
// Anything else is refused with ServiceError("invalid-argument").
#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace backend::functions {

struct ImportedMessage {
    bool fromUser = true;
    QString text;
    std::optional<qint64> createdAtMs;
};

struct ImportedConversation {
    QString title;
    std::optional<qint64> createdAtMs;
    std::optional<qint64> updatedAtMs;  // the last activity, as the export gives it
    bool pinned = false;      // a Vornix export's "isPinned"
    bool incognito = false;   // a Vornix export's "isIncognito" (a private conversation)
    QList<ImportedMessage> messages;
};

class ConversationImport {
public:
    static constexpr int kMaxConversations = 500;
    static constexpr int kMaxMessagesPerConversation = 5000;
    static constexpr qsizetype kMaxContentBytes = 8 * 1024 * 1024;
    // Well below the store's document limit, so an accepted file is always written whole.
    static constexpr qsizetype kMaxMessageBytes = 512 * 1024;

    static QList<ImportedConversation> parse(const QString& filename, const QString& content);
};

}  // namespace backend::functions
