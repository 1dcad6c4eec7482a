/*
 * Turns support chat documents into SupportMessage records and holds the support page's text
 * rules: consent detection, the conversation preview, relative and health-check times, picture
 * detection, attachment Markdown and the typewriter's word split. Each function depends only on
 * its arguments, and isPictureName reads one fixed list of extensions built on first use.
 */
#include "app/pages/settings/support_rules.h"

#include "app/models/document_fields.h"

#include <QLocale>
#include <QUrl>

using namespace Qt::StringLiterals;

// A field of the wrong type leaves its member at its default, so a numeric text or a string date
// yields an empty text or no createdAt rather than a converted value.
SupportMessage SupportMessage::fromDocument(const QString& id, const QVariantMap& data) {
    SupportMessage m;
    m.id = id;
    const QVariant text = data.value(u"text"_s);
    if (text.typeId() == QMetaType::QString) m.text = text.toString();
    const QVariant sender = data.value(u"sender"_s);
    if (sender.typeId() == QMetaType::QString) m.sender = sender.toString();
    const QVariant at = data.value(u"createdAt"_s);
    if (docfields::isTimestamp(at)) m.createdAt = docfields::timestampToDateTime(at);
    return m;
}

namespace support_rules {

bool hasConsent(const QList<SupportMessage>& messages) {
    // The match is exact and case-sensitive: "accept" or "Accept " gives no consent.
    return std::any_of(messages.cbegin(), messages.cend(), [](const SupportMessage& m) { return m.text == u"Accept"; });
}

QString preview(const QString& conversationId, const QString& newestText) {
    QString out = u"Conversation ID: "_s + conversationId;
    if (!newestText.isEmpty()) out += u' ' + QString(newestText).remove(u"**"_s);
    // The cut comes after "**" is removed and counts the "Conversation ID: " prefix; a
    // 60-character result becomes its first 52 characters plus "...", 55 in all.
    if (out.size() > kPreviewLimit) out = out.left(kPreviewCut) + u"..."_s;
    return out;
}

QString formatRelativeTime(const std::optional<QDateTime>& at, const QDateTime& now) {
    if (!at) return u"Just now"_s;
    // Whole minutes, truncated: 119 seconds is 1 min, and a time in the future gives a negative
    // count and so "Just now".
    const qint64 minutes = at->secsTo(now) / 60;
    if (minutes < 1) return u"Just now"_s;
    if (minutes < 60) return QString::number(minutes) + u" mins"_s;
    const qint64 hours = minutes / 60;
    // 90 minutes gives "1 hrs"; from 24 hours on, only the local date shows.
    if (hours < 24) return QString::number(hours) + u" hrs"_s;
    return QLocale::c().toString(at->toLocalTime(), u"MMM d"_s);
}

QString formatHealthDate(const std::optional<QDateTime>& checkedAt) {
    if (!checkedAt) return u"Updated just now"_s;
    return u"Updated "_s + QLocale::c().toString(checkedAt->toLocalTime(), u"MMM d, HH:mm"_s);
}

bool isPictureName(const QString& fileName) {
    static const QStringList pictures{u"png"_s, u"jpg"_s, u"jpeg"_s, u"gif"_s, u"webp"_s, u"heic"_s};
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // Only the text after the last dot counts: "photo.PNG" matches, while "archive.png.zip" and a
    // name without a dot do not.
    return dot >= 0 && pictures.contains(fileName.mid(dot + 1).toLower());
}

QString attachmentMarkdown(const QString& fileName, const QString& url) {
    QString label;
    for (const QChar c : fileName) {
        if (c == u'[' || c == u']' || c == u'\\' || c == u'*' || c == u'_' || c == u'`') label += u'\\';
        label += c;
    }
    // Parentheses are encoded by hand after the URL encoding, so a ")" in the address cannot end
    // the Markdown link early.
    const QString address =
        QString::fromUtf8(QUrl(url).toEncoded(QUrl::FullyEncoded)).replace(u"("_s, u"%28"_s).replace(u")"_s, u"%29"_s);
    return (isPictureName(fileName) ? u"\n!["_s : u"\n["_s) + label + u"]("_s + address + u")\n"_s;
}

// Empty parts are kept, so joining the words with single blanks gives back the exact text;
// newlines stay inside the words.
QStringList typewriterWords(const QString& text) { return text.split(u' '); }

}  // namespace support_rules
