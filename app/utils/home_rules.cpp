/*
 * Pure helpers for the home page, with no state beyond the chip list that is built on first use.
 * greeting picks its name through firstName. intentForLabel pairs a label with a chip by position,
 * so the caller's label list must keep the order of suggestions(). conversationLocation builds the
 * router path of the new thread from the prompt, the intent and the media URLs.
 */
#include "app/utils/home_rules.h"

#include <QRegularExpression>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace homerules {

const QList<Suggestion>& suggestions() {
    // Built once on the first call and returned by reference. The label key and the intent can
    // differ, as in "write_an_email" with "write_email".
    static const QList<Suggestion> all = {
        {u"write_an_email"_s, u"write_email"_s, u"Write an email to "_s, u":/svgs/dashboard/mail.svg"_s},
        {u"summarize_document"_s, u"summarize_document"_s, u"Summarize this document: "_s, u":/svgs/dashboard/file.svg"_s},
        {u"write_code"_s, u"write_code"_s, u"Write code to "_s, u":/svgs/dashboard/code.svg"_s},
        {u"edit_image"_s, u"edit_image"_s, u"Edit image: "_s, u":/svgs/dashboard/image.svg"_s},
        {u"translate_language"_s, u"translate_language"_s, u"Translate this into "_s, u":/svgs/dashboard/language.svg"_s},
        {u"random_tip_for_you"_s, u"random_tip"_s, u"Give me a helpful productivity tip for today"_s,
         u":/svgs/dashboard/lightbulb.svg"_s},
    };
    return all;
}

namespace {
// Splits on runs of white space after trimming, so "  Ana Maria " gives "Ana". Empty or all-space
// text gives an empty string.
QString firstWord(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return {};
    static const QRegularExpression space(u"\\s+"_s);
    return trimmed.split(space).constFirst();
}
}  // namespace

std::optional<QString> firstName(const QString& nickname, const QString& profileName, const QString& displayName) {
    // A nickname is returned whole, without trimming or splitting. "Ana Maria" stays as written,
    // and a nickname of spaces only still counts as set.
    if (!nickname.isEmpty()) return nickname;
    for (const QString& name : {profileName, displayName}) {
        const QString word = firstWord(name);
        if (!word.isEmpty()) return word;
    }
    return std::nullopt;
}

std::optional<QString> greeting(const QString& nickname, const QString& profileName, const QString& displayName) {
    const auto name = firstName(nickname, profileName, displayName);
    if (!name) return std::nullopt;
    return u"Hello "_s + *name + u"! What do you need my help with?"_s;
}

QString withIntentPrefix(const QString& text, const QString& intent) {
    // The check is made on the lower-cased text, so "Generate Image of a cat" is left as it is,
    // while "a cat" becomes "Generate image: a cat".
    const QString lower = text.toLower();
    if (intent == u"create_image"_s && !lower.contains(u"generate image"_s)) return u"Generate image: "_s + text;
    if (intent == u"deep_research"_s && !lower.contains(u"deep research"_s)) return u"Deep research on: "_s + text;
    return text;
}

std::optional<QString> intentForLabel(const QString& text, const QStringList& labelsInOrder) {
    const auto& chips = suggestions();
    // Bounded by both sizes, so labels past the sixth never match. When two labels are equal, the
    // earlier chip wins.
    for (qsizetype i = 0; i < labelsInOrder.size() && i < chips.size(); ++i)
        if (text == labelsInOrder.at(i)) return chips.at(i).intent;
    return std::nullopt;
}

QString conversationLocation(const QString& threadId, const QString& text, const std::optional<QString>& intent,
                             const QStringList& mediaUrls) {
    // Every value is percent-encoded, so "a&b=c" in a prompt becomes "a%26b%3Dc" and cannot add
    // query keys.
    const auto enc = [](const QString& v) { return QString::fromUtf8(QUrl::toPercentEncoding(v)); };
    QStringList query;
    if (!text.isEmpty()) query << u"initialPrompt="_s + enc(text);
    if (intent && !intent->isEmpty()) query << u"intent="_s + enc(*intent);
    // The URLs are joined before encoding, so the separating commas reach the location as "%2C".
    if (!mediaUrls.isEmpty()) query << u"mediaUrl="_s + enc(mediaUrls.join(u','));
    QString location = u"/app/threads/"_s + enc(threadId);
    // With no values, no "?" is added: "/app/threads/abc".
    if (!query.isEmpty()) location += u'?' + query.join(u'&');
    return location;
}

}  // namespace homerules
