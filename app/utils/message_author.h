// Whose a stored message is. The store lets a client make only a person's message in their own name
// (`authorId` and `sender` the writer's uid, the user role), and the assistant's answers come from the
// backend; so the role and `authorId` decide, never a field a writer could have chosen freely.
#pragma once

#include <QString>
#include <QVariantMap>

struct MessageAuthor {
    bool isAssistant = false;
    QString uid;   // the person who wrote it; empty for an answer
};

MessageAuthor messageAuthorOf(const QVariantMap& message);
