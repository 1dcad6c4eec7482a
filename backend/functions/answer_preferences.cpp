/*
 * Builds the text added to the assistant's prompt from a user's profile. instruction turns
 * persona, length, tone, cultural focus, sentiment and translation settings into bullet lines, and
 * earlierConversations gathers titles and matching message passages from the user's other threads.
 * The small readers accept a profile field only with its exact stored type, so a value of the
 * wrong type counts as absent and its default applies. earlierConversations picks the eligible
 * recent threads once and uses that one list for both the memory lines and the passage search.
 */
#include "backend/functions/answer_preferences.h"

#include "docstore/document_store.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;
using docstore::AuthContext;
using docstore::DocumentStore;
using docstore::Query;

namespace backend::functions {
namespace {

// Every store read in this file uses admin rights, so the results do not depend on the caller's
// access rules.
const AuthContext kAdmin = AuthContext::admin();

std::optional<QString> textOf(const QVariantMap& profile, const QString& key) {
    const QVariant v = profile.value(key);
    // A string that is empty after trimming counts as absent, so " " gives nullopt rather than an
    // empty setting.
    if (v.typeId() != QMetaType::QString || v.toString().trimmed().isEmpty()) return std::nullopt;
    return v.toString().trimmed();
}

std::optional<bool> flagOf(const QVariantMap& profile, const QString& key) {
    const QVariant v = profile.value(key);
    if (v.typeId() != QMetaType::Bool) return std::nullopt;
    return v.toBool();
}

std::optional<qint64> wholeOf(const QVariantMap& profile, const QString& key) {
    const QVariant v = profile.value(key);
    // Both integer widths are accepted; a double such as 70.0 is rejected, and then no tone line
    // is written.
    if (v.typeId() != QMetaType::LongLong && v.typeId() != QMetaType::Int) return std::nullopt;
    return v.toLongLong();
}

QString personaLine(const QString& persona) {
    // The match ignores case: "Scholar" and "SCHOLAR" both give the scholar line.
    const QString p = persona.toLower();
    if (p == u"scholar"_s)
        return u"Persona: scholar. Answer with a scholar's depth and precision: explain the background and name your "
               u"sources where you can."_s;
    if (p == u"creative"_s) return u"Persona: creative. Answer with imagination: stories, images and fresh ideas where they help."_s;
    if (p == u"professional"_s) return u"Persona: professional. Answer in a clear, structured, businesslike way."_s;
    if (p == u"friendly"_s) return u"Persona: friendly. Answer warmly and encouragingly, like a friend would."_s;
    if (p == u"direct"_s) return u"Persona: direct. Give the answer first and plainly, without preamble."_s;
    if (p == u"cultural"_s)
        return u"Persona: cultural guide. Bring in history, customs, proverbs and cultural context where they fit."_s;
    return {};  // "balanced" (the default) or a value this build does not know
}

QString lengthLine(const QString& length) {
    const QString l = length.toLower();
    if (l == u"concise"_s) return u"Length: concise. Keep answers short, a few sentences, unless the user asks for more."_s;
    if (l == u"detailed"_s) return u"Length: detailed. Give thorough answers with explanations and examples."_s;
    return {};
}

QString toneLine(qint64 tone) {
    // Out-of-range values are clamped first, so 150 is worded as 100 ("very formal") and -5 as 0.
    tone = std::clamp<qint64>(tone, 0, 100);
    // 50 is the neutral midpoint and adds no line.
    if (tone == 50) return {};
    // The bands are 0–20 very casual, 21–49 rather casual, 51–79 rather formal and 80–100 very
    // formal; for example, 65 gives "Tone: rather formal (65 on a scale…)".
    const QString word = tone <= 20 ? u"very casual"_s : tone < 50 ? u"rather casual"_s : tone < 80 ? u"rather formal"_s : u"very formal"_s;
    return u"Tone: %1 (%2 on a scale from 0, casual, to 100, formal)."_s.arg(word).arg(tone);
}

// A topic as the profile keeps it: its tag ("food_cultures") or its name ("Food & Cultures").
QString topicName(const QString& topic) {
    QString name = topic.trimmed();
    // Only a value without spaces is treated as a tag: "food_cultures" becomes "food cultures",
    // while a name with spaces keeps any underscores.
    if (!name.contains(u' ')) name.replace(u'_', u' ');
    return name;
}

QString languageName(DocumentStore& store, const QString& code) {
    // The base is the part before the first hyphen or underscore, so "pt-BR" gives "pt".
    const QString base = code.section(QRegularExpression(u"[-_]"_s), 0, 0);
    // The full code is tried before the base, so a languages document for "pt-BR" wins over one
    // for "pt". A code without a separator is looked up twice under the same id.
    for (const QString& id : {code, base}) {
        // An id with a slash is skipped, because it would reach a path below the languages
        // collection.
        if (id.isEmpty() || id.contains(u'/')) continue;
        const auto doc = store.get(kAdmin, u"languages/"_s + id);
        const QString name = doc.data.value(u"name"_s).toString().trimmed();
        if (doc.exists && !name.isEmpty()) return name;
    }
    // When no stored name is found, the fallback is Qt's English name for the locale's language,
    // and then the raw code if Qt does not recognise it.
    const QLocale locale(code);
    if (locale.language() != QLocale::C && locale.language() != QLocale::AnyLanguage)
        return QLocale::languageToString(locale.language());
    return code;
}

QString excerpt(const QString& text, qsizetype chars) {
    const QString flat = text.simplified();
    // Whitespace is collapsed before measuring. A longer text is cut at chars and given an
    // ellipsis, so the result is at most chars + 1 characters.
    return flat.size() <= chars ? flat : flat.left(chars) + u"\u2026"_s;
}

// The words a passage is matched by: four letters or more, in lower case, without the most common ones.
QSet<QString> wordsOf(const QString& text) {
    static const QSet<QString> common{u"what"_s,  u"when"_s,  u"where"_s,  u"which"_s, u"with"_s,   u"that"_s,   u"this"_s,
                                      u"there"_s, u"their"_s, u"have"_s,   u"about"_s, u"from"_s,   u"your"_s,   u"would"_s,
                                      u"could"_s, u"should"_s, u"will"_s,  u"they"_s,  u"them"_s,   u"then"_s,   u"than"_s,
                                      u"into"_s,  u"some"_s,  u"more"_s,   u"does"_s,  u"like"_s,   u"just"_s,   u"tell"_s,
                                      u"please"_s, u"want"_s, u"make"_s,   u"know"_s,  u"been"_s,   u"were"_s,   u"also"_s,
                                      u"very"_s,  u"much"_s,  u"here"_s,   u"these"_s, u"those"_s,  u"other"_s,  u"give"_s};
    // Only runs of letters and digits count as words, so apostrophes and hyphens split a word:
    // "don't" gives "don" and "t", and neither is kept.
    static const QRegularExpression word(u"[\\p{L}\\p{N}]{4,}"_s);
    QSet<QString> out;
    for (auto it = word.globalMatch(text.toLower()); it.hasNext();) {
        const QString w = it.next().captured(0);
        if (!common.contains(w)) out.insert(w);
    }
    return out;
}

bool isTrue(const QVariantMap& data, const QString& key) {
    const QVariant v = data.value(key);
    // Only a real boolean true counts; the string "true" or the number 1 does not.
    return v.typeId() == QMetaType::Bool && v.toBool();
}

}  // namespace

bool AnswerPreferences::remembersChats(const QVariantMap& profile) {
    return flagOf(profile, u"rememberChats"_s).value_or(true);
}

bool AnswerPreferences::referencesChats(const QVariantMap& profile) {
    return flagOf(profile, u"searchReferenceChats"_s).value_or(true);
}

QString AnswerPreferences::instruction(DocumentStore& store, const QVariantMap& profile) {
    QStringList lines;
    // Lines keep a fixed order: persona, length, tone, cultural focus, sentiment awareness,
    // translation.
    if (const auto persona = textOf(profile, u"persona"_s))
        if (const QString line = personaLine(*persona); !line.isEmpty()) lines.append(line);
    if (const auto length = textOf(profile, u"length"_s))
        if (const QString line = lengthLine(*length); !line.isEmpty()) lines.append(line);
    if (const auto tone = wholeOf(profile, u"tone"_s))
        if (const QString line = toneLine(*tone); !line.isEmpty()) lines.append(line);
    QStringList topics;
    // Entries that are not strings, or are blank, are skipped; a field that is not a list yields
    // no topics.
    for (const QVariant& t : profile.value(u"culturalFocus"_s).toList())
        if (t.typeId() == QMetaType::QString && !t.toString().trimmed().isEmpty()) topics.append(topicName(t.toString()));
    // Duplicates are removed after normalising, so "food_cultures" and "food cultures" appear
    // once.
    topics.removeDuplicates();
    if (!topics.isEmpty())
        lines.append(u"Cultural focus: draw on %1 where it fits the question."_s.arg(topics.join(u", "_s)));
    if (flagOf(profile, u"sentimentAwareness"_s).value_or(false))
        lines.append(u"Sentiment awareness: notice the feeling behind the user's message and answer with matching care."_s);
    if (flagOf(profile, u"autoTranslate"_s).value_or(false)) {
        // A missing language falls back to "en". This is the only store read in instruction.
        const QString language = languageName(store, textOf(profile, u"language"_s).value_or(u"en"_s));
        lines.append(u"Automatic translation: always answer in %1, the user's language, translating your answer when the "
                     u"message is written in another language."_s.arg(language));
    }
    if (lines.isEmpty()) return {};
    // The result starts with a blank line so it can be appended straight to a prompt; each setting
    // becomes a "- " bullet.
    return u"\n\nThe user's preferences for your answers:\n- "_s + lines.join(u"\n- "_s);
}

QString AnswerPreferences::earlierConversations(DocumentStore& store, const QString& uid, const QString& threadPath,
                                                const QVariantMap& profile, const QString& question) {
    const bool remember = remembersChats(profile);
    const bool reference = referencesChats(profile);
    // With both switches off, the method returns before any store read.
    if (!remember && !reference) return {};
    const QString threads = u"users/%1/threads"_s.arg(uid);
    // The newest threads come first. One more than kSearchedThreads is fetched so that, when the
    // current thread is among them, up to 30 others can still remain.
    const auto recent = store.runQuery(kAdmin, Query::collection(threads).orderedBy(u"createdAt"_s, true).limitedTo(kSearchedThreads + 1));
    QList<docstore::DocumentSnapshot> earlier;
    for (const auto& t : recent) {
        // This conversation is in the prompt already; private conversations are never remembered, and a
        // group or the help desk's conversation holds other people's words.
        if (t.path == threadPath || t.id() == u"support"_s || isTrue(t.data, u"isIncognito"_s) || isTrue(t.data, u"isGroup"_s))
            continue;
        // Every skipped thread lowers the count, so fewer than kSearchedThreads may be searched.
        if (earlier.size() < kSearchedThreads) earlier.append(t);
    }
    if (earlier.isEmpty()) return {};

    QString out;
    if (remember) {
        QStringList lines;
        // Memory takes only the newest kMemoryThreads (10) eligible threads, while the passage
        // search below uses all of them.
        for (const auto& t : earlier.mid(0, kMemoryThreads)) {
            const QString title = excerpt(t.data.value(u"title"_s).toString(), 80);
            const QString first = excerpt(t.data.value(u"firstPrompt"_s).toString(), 160);
            if (title.isEmpty() && first.isEmpty()) continue;
            // When the first prompt is missing or equals the title, only the quoted title is
            // shown; otherwise the line reads "title": first prompt. An empty title still gives ""
            // before the prompt.
            lines.append(first.isEmpty() || first == title ? u"\"%1\""_s.arg(title) : u"\"%1\": %2"_s.arg(title, first));
        }
        if (!lines.isEmpty())
            out += u"\n\nWhat you remember of the user's recent conversations (their titles and first questions; use "
                   u"them only where they help):\n- "_s +
                   lines.join(u"\n- "_s);
    }
    // A question made only of short or common words gives an empty set, which skips the search and
    // all its message queries.
    const QSet<QString> asked = wordsOf(question);
    if (reference && !asked.isEmpty()) {
        struct Passage {
            int score;
            qint64 order;  // newer first among equals
            QString line;
        };
        QList<Passage> found;
        // order counts messages in the order they are visited: threads newest first, and each
        // thread's messages newest first. A lower number therefore means a more recent thread,
        // then a more recent message.
        qint64 order = 0;
        for (const auto& t : earlier) {
            const QString title = excerpt(t.data.value(u"title"_s).toString(), 80);
            // This runs one query per eligible thread, so the search can read up to 30 × 40
            // messages.
            const auto messages = store.runQuery(
                kAdmin, Query::collection(t.path + u"/chats"_s).orderedBy(u"createdAt"_s, true).limitedTo(kSearchedMessages));
            for (const auto& m : messages) {
                ++order;
                const QString text = m.data.value(u"text"_s).toString();
                // The score is the number of distinct question words a message shares. For
                // example, "Moroccan tagine recipe" gives {moroccan, tagine, recipe}, and a
                // message naming "tagine" and "moroccan" scores 2.
                const int score = int((wordsOf(text) & asked).size());
                if (score == 0) continue;
                // Only the exact role "User" is quoted as the user; any other role is labelled as
                // the assistant's answer.
                const bool byUser = m.data.value(u"role"_s).toString() == u"User"_s;
                found.append({score, order,
                              u"In \"%1\", %2: \"%3\""_s.arg(title, byUser ? u"the user wrote"_s : u"you answered"_s,
                                                            excerpt(text, kExcerptChars))});
            }
        }
        std::stable_sort(found.begin(), found.end(), [](const Passage& a, const Passage& b) {
            // A higher score comes first. Ties go to the lower order, which is unique, so the
            // result does not depend on the sort being stable.
            return a.score != b.score ? a.score > b.score : a.order < b.order;
        });
        QStringList lines;
        for (const Passage& p : found.mid(0, kReferences)) lines.append(p.line);
        if (!lines.isEmpty())
            out += u"\n\nPassages from the user's earlier conversations that may bear on this question (refer to them "
                   u"only where they help):\n- "_s +
                   lines.join(u"\n- "_s);
    }
    // Either section may be empty; when both are, the empty string tells the caller to add
    // nothing.
    return out;
}

}  // namespace backend::functions
