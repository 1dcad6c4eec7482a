// The payload of the streamed answer call: what the backend needs to store and answer a message.
#pragma once

#include "models/chat_file.h"
#include "models/ordered_fields.h"

#include <QList>
#include <QString>

#include <optional>

// "text", "threadId", "authorId" (the thread's owner, so the backend stores the message in exactly
// that thread and never in another one that happens to share its id), "projectId" (only when one is
// given), "files" (possibly empty) and "intent" (always present, null when no tool is chosen), in this
// order.
OrderedFields chatWithAIPayload(const QString& text, const QString& threadId, const QString& authorId,
                                const std::optional<QString>& projectId,
                                const QList<ChatFile>& files, const std::optional<QString>& intent);
