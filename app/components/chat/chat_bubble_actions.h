// The services behind the bubble's actions, in one place.
#pragma once

#include "models/chat.h"

#include <QCoroTask>
#include <QString>

namespace chat_bubble_actions {

// Sets (or removes) the signed-in user's like or dislike on the message, which lives in the thread
// owner's tree (the signed-in user's own when owner is empty).
QCoro::Task<> setMark(Chat message, QString owner, bool like, bool on);
QCoro::Task<> copyText(QString text);

struct GoogleExport {
    enum class Outcome { Opened, Refused, Failed };
    Outcome outcome = Outcome::Failed;
    QString url;     // Opened: the document or the Gmail inbox (already opened in the browser)
    QString reason;  // Failed: why, in words the user understands
};
// Exports the text to Google Docs, or drafts it in Gmail, with the user's Google access token.
QCoro::Task<GoogleExport> exportToGoogle(QString text, bool gmail);

// Hands a file to the system's share sheet with a subject line; answers what the user did there
// ("saved", "copied", "opened", "emailed" or "dismissed").
QCoro::Task<QString> shareFile(QString path, QString subject);

}  // namespace chat_bubble_actions
