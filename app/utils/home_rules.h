// What the home page decides from text alone: the greeting's first name, the six suggestions, the tool
// prefix of a first message and the location that opens the new conversation.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace homerules {

struct Suggestion {
    QString labelKey;   // text-table key of the chip's label
    QString intent;     // the intent id the chip selects
    QString prompt;     // what a tap puts into the composer
    QString icon;       // icon resource
};

// The six chips, in their order on the page.
const QList<Suggestion>& suggestions();

// The nickname when not empty, else the first word of the trimmed profile name, else the first word of
// the trimmed account display name; nullopt when none gives a word.
std::optional<QString> firstName(const QString& nickname, const QString& profileName, const QString& displayName);
// "Hello <name>! What do you need my help with?" (fixed English), or nullopt when there is no name and
// the page shows its text-table greeting instead.
std::optional<QString> greeting(const QString& nickname, const QString& profileName, const QString& displayName);

// The tool's prefix for "create_image" and "deep_research", unless the text already asks for it.
QString withIntentPrefix(const QString& text, const QString& intent);

// The intent whose chip label (in the current language) equals the whole text, if any.
std::optional<QString> intentForLabel(const QString& text, const QStringList& labelsInOrder);

// "/app/threads/{id}" with initialPrompt (when not empty), intent (when set) and mediaUrl (the URLs
// joined with ",", when any), each URL-encoded.
QString conversationLocation(const QString& threadId, const QString& text, const std::optional<QString>& intent,
                             const QStringList& mediaUrls);

// The first prompt stored with a thread started from attachments only.
inline constexpr const char16_t* kAttachmentOnlyPrompt = u"Sent attachment";

}  // namespace homerules
