/*
 * Pure, stateless helpers for the send path of the thread screen. They prefix the text for a
 * chosen tool, describe an attachment and build its upload path, pick the thinking loader's line,
 * and filter the route's attachment list. The screen calls them while it sends a message and while
 * it builds the live loader.
 */
#include "pages/chat/send_rules.h"

#include "utils/attachment_name.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {
// Matches each part as a plain substring of text that the caller has already lowercased, so the
// parts must be lowercase too; every call below passes them that way.
bool containsAny(const QString& lower, std::initializer_list<const char16_t*> parts) {
    for (auto p : parts)
        if (lower.contains(QStringView(p))) return true;
    return false;
}
}  // namespace

QString withToolPrefix(const QString& text, const std::optional<QString>& intent) {
    const QString lower = text.toLower();
    // An absent intent compares unequal, so the text comes back as it is. The check runs on the
    // lowercased text: "Generate Image of a cat" with create_image gets no second prefix.
    if (intent == u"create_image"_s && !lower.contains(u"generate image"_s)) return u"Generate image: "_s + text;
    if (intent == u"deep_research"_s && !lower.contains(u"deep research"_s)) return u"Deep research on: "_s + text;
    return text;
}

ChatFile describeAttachment(const QString& item, const QString& url) {
    const QString name = attachmentFileName(item);
    return ChatFile{url, name, attachmentMimeType(name)};
}

QString threadUploadPath(const QString& uid, const QString& threadId, qint64 ms, const QString& item) {
    return u"users/%1/threads/%2/%3_%4"_s.arg(uid, threadId, QString::number(ms), attachmentFileName(item));
}

QString loaderSubtextKey(const std::optional<QString>& intent, const QString& prompt, const QString& progress) {
    // Progress from the stream wins over intent and prompt. It comes back trimmed and without the
    // "key:" prefix, so the caller shows it as it is.
    if (!progress.trimmed().isEmpty()) return progress.trimmed();
    if (intent) {
        const QString& i = *intent;
        if (i == u"create_image"_s || i == u"edit_image"_s) return u"key:generating_image"_s;
        if (i == u"write_email"_s) return u"key:generating_email"_s;
        if (i == u"deep_research"_s) return u"key:deep_researching"_s;
        if (i == u"write_code"_s) return u"key:writing_code"_s;
        if (i == u"summarize_document"_s) return u"key:analyzing_document"_s;
        if (i == u"translate_language"_s) return u"key:translating"_s;
    }
    // With no intent, or one not listed above, words in the prompt decide, in this order: a prompt
    // that holds both "image" and "video" gets the image key, and one that holds "email" and
    // "paint" gets the image key too.
    const QString lower = prompt.toLower();
    if (containsAny(lower, {u"masterpiece", u"paint", u"image", u"artwork"})) return u"key:generating_image"_s;
    if (containsAny(lower, {u"cinema", u"video", u"scribing", u"presentation"})) return u"key:generating_video"_s;
    if (lower.contains(u"email"_s)) return u"key:generating_email"_s;
    return u"key:generating_response"_s;
}

QStringList routeAttachmentItems(const QString& mediaUrl) {
    QStringList items;
    for (const QString& part : mediaUrl.split(u',')) {
        const QString item = part.trimmed();
        if (item.isEmpty()) continue;
        if (!item.startsWith(u"http://"_s) && !item.startsWith(u"https://"_s)) continue;
        items << item;
    }
    return items;
}
