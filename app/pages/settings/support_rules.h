// The support page's rules without widgets: message records, previews, times, attachment links and
// the typewriter's words.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

struct SupportMessage {
    QString id;
    QString text;    // empty when absent or not a text
    QString sender;  // empty when absent: the agent
    std::optional<QDateTime> createdAt;

    static SupportMessage fromDocument(const QString& id, const QVariantMap& data);
    bool isFrom(const QString& uid) const { return !uid.isEmpty() && sender == uid; }
    // Shown on the user's side: their own message, or the acceptance whoever wrote it.
    bool onUserSide(const QString& uid) const { return isFrom(uid) || text == u"Accept"; }
};

namespace support_rules {

inline constexpr int kPreviewLimit = 55;
inline constexpr int kPreviewCut = 52;

// Consent is given once any message is exactly "Accept".
bool hasConsent(const QList<SupportMessage>& messages);
// "Conversation ID: {id}", then the newest text without "**"; longer than 55: 52 characters and "...".
QString preview(const QString& conversationId, const QString& newestText);
// "Just now", "{m} mins", "{h} hrs" or "MMM d" (local time).
QString formatRelativeTime(const std::optional<QDateTime>& at, const QDateTime& now);
// "Updated just now" without a check yet, else "Updated MMM d, HH:mm" in local time.
QString formatHealthDate(const std::optional<QDateTime>& checkedAt);
// Whether a file name's extension (lower-cased) is a picture's.
bool isPictureName(const QString& fileName);
// The Markdown line a picked file adds to the field: a picture link or a plain link, on a line of its
// own. Brackets and back-slashes in the name and brackets, blanks and parentheses in the address are
// escaped, so any file name gives one working link.
QString attachmentMarkdown(const QString& fileName, const QString& url);
// The words the typewriter reveals: the text split at single blanks.
QStringList typewriterWords(const QString& text);

}  // namespace support_rules
