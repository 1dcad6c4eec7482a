/*
 * Turns an uploaded export into ImportedConversation values. parse refuses oversized or blank
 * content, then tries JSON. A JSON document goes fromJson → conversationOf → messageOf, with
 * timeOf and textOf reading each field. Anything that is not valid JSON goes to fromText as a
 * "Speaker: text" transcript. Every refusal is thrown as ServiceError "invalid-argument", and
 * every limit is checked before the caller writes anything.
 */
#include "backend/functions/conversation_import.h"

#include "backend/common/service_error.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace backend::functions {
namespace {

[[noreturn]] void refuse(const QString& why) { throw ServiceError(u"invalid-argument"_s, why); }

// Lower-cases first, so "Assistant" and "ASSISTANT" both answer false; an unknown or empty role
// answers nullopt, which the callers treat as "not a message to keep" unless they decide
// otherwise.
std::optional<bool> roleIsUser(const QString& role) {
    const QString r = role.toLower();
    if (r == u"user"_s || r == u"human"_s || r == u"me"_s || r == u"you"_s) return true;
    if (r == u"assistant"_s || r == u"ai"_s || r == u"model"_s || r == u"bot"_s || r == u"vornix"_s) return false;
    return std::nullopt;
}

// The times the store can hold: 0001-01-01T00:00:00Z up to 9999-12-31T23:59:59.999Z.
constexpr qint64 kEarliestMs = -62135596800000LL;
constexpr qint64 kLatestMs = 253402300799999LL;

// Seconds or milliseconds since the epoch, or an ISO-8601 text. A number is range-checked as a double
// before it becomes an integer (converting 1e300 would be undefined); a time the store cannot hold
// refuses the whole file rather than landing half of it.
std::optional<qint64> timeOf(const QJsonValue& v) {
    // Zero and negative numbers are not times here; they give nullopt, so the next key in the
    // caller's list is tried.
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (!std::isfinite(d) || d <= 0) return std::nullopt;
        // Below 1e11 the number is read as seconds: 1.7e9 becomes 1.7e12 ms, while 1.7e12 is
        // already taken as milliseconds.
        const double ms = d < 1e11 ? d * 1000.0 : d;
        // Only the upper bound can be crossed here, since d is already above zero.
        if (ms > double(kLatestMs)) refuse(u"A date in the file lies outside the years 1 to 9999."_s);
        return qint64(ms);
    }
    if (v.isString()) {
        // A text that is not ISO-8601 gives nullopt rather than a refusal, so an odd string is
        // skipped like a missing time.
        const QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
        if (!t.isValid()) return std::nullopt;
        const qint64 ms = t.toMSecsSinceEpoch();
        if (ms < kEarliestMs || ms > kLatestMs) refuse(u"A date in the file lies outside the years 1 to 9999."_s);
        return ms;
    }
    return std::nullopt;
}

// Recurses through objects' "parts" or "text", so {"parts": [{"text": "a"}, "b"]} yields "a\nb";
// any other value yields an empty string.
QString textOf(const QJsonValue& v) {
    if (v.isString()) return v.toString();
    if (v.isArray()) {
        QStringList parts;
        for (const QJsonValue& p : v.toArray()) {
            if (p.isString()) parts.append(p.toString());
            else if (p.isObject() && p.toObject().value(u"text"_s).isString()) parts.append(p.toObject().value(u"text"_s).toString());
        }
        return parts.join(u"\n"_s);
    }
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        if (o.contains(u"parts"_s)) return textOf(o.value(u"parts"_s));
        if (o.contains(u"text"_s)) return textOf(o.value(u"text"_s));
    }
    return {};
}

// people: the file is a Vornix export, whose messages name people by their account id as "sender".
std::optional<ImportedMessage> messageOf(const QJsonObject& m, bool people = false) {
    QString role;
    // The first key that yields a non-empty role wins; an object without a "role" string leaves
    // role empty and the search goes on.
    for (const char* key : {"role", "sender", "author"}) {
        const QJsonValue v = m.value(QLatin1StringView(key));
        if (v.isString()) role = v.toString();
        else if (v.isObject() && v.toObject().value(u"role"_s).isString()) role = v.toObject().value(u"role"_s).toString();
        if (!role.isEmpty()) break;
    }
    std::optional<bool> user = roleIsUser(role);
    // In a Vornix export a person is named by an account id (the owner, or a member of a group).
    static const QStringList kNotPeople{u"system"_s, u"tool"_s, u"function"_s};
    // In an export with people, any other one-word role counts as a person: "abc123" is kept as a
    // user message, while "System" or "Jane Doe" is dropped.
    if (!user && people && !role.isEmpty() && !role.contains(u' ') && !kNotPeople.contains(role.toLower())) user = true;
    if (!user) return std::nullopt;  // system and tool messages are skipped
    QString text;
    for (const char* key : {"text", "content", "parts"}) {
        text = textOf(m.value(QLatin1StringView(key)));
        if (!text.isEmpty()) break;
    }
    // Whitespace-only text drops the message, though the text kept otherwise is untrimmed.
    if (text.trimmed().isEmpty()) return std::nullopt;
    std::optional<qint64> at;
    for (const char* key : {"createdAt", "created_at", "create_time", "timestamp"})
        if (!at) at = timeOf(m.value(QLatin1StringView(key)));
    return ImportedMessage{*user, text, at};
}

std::optional<ImportedConversation> conversationOf(const QJsonObject& c) {
    ImportedConversation conv;
    // "name" is read only when "title" is not a string.
    conv.title = c.value(u"title"_s).toString(c.value(u"name"_s).toString());
    conv.pinned = c.value(u"isPinned"_s).toBool(false);
    conv.incognito = c.value(u"isIncognito"_s).toBool(false);
    // Either an owner id or a members list marks the export as one whose senders are account ids,
    // which changes how messageOf reads roles.
    const bool people = c.value(u"userId"_s).isString() || c.value(u"members"_s).isArray();
    for (const char* key : {"createdAt", "created_at", "create_time"})
        if (!conv.createdAtMs) conv.createdAtMs = timeOf(c.value(QLatin1StringView(key)));
    for (const char* key : {"updatedAt", "updated_at", "update_time"})
        if (!conv.updatedAtMs) conv.updatedAtMs = timeOf(c.value(QLatin1StringView(key)));
    if (c.value(u"mapping"_s).isObject()) {
        // A tree of message nodes: take every message and put them in time order (the order of the
        // file where times are missing).
        QList<std::pair<qint64, ImportedMessage>> found;
        // Nodes are numbered in QJsonObject's iteration order, which is key order. An untimed node
        // is keyed by that small index, so it sorts ahead of every timed message.
        qint64 index = 0;
        const QJsonObject mapping = c.value(u"mapping"_s).toObject();
        for (auto it = mapping.begin(); it != mapping.end(); ++it, ++index) {
            const QJsonObject node = it.value().toObject();
            if (!node.value(u"message"_s).isObject()) continue;
            if (auto m = messageOf(node.value(u"message"_s).toObject())) found.append({m->createdAtMs.value_or(index), *m});
        }
        // stable_sort keeps equal keys in the order found.
        std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& f : found) conv.messages.append(f.second);
    } else {
        for (const char* key : {"messages", "chat_messages"}) {
            const QJsonValue list = c.value(QLatin1StringView(key));
            if (!list.isArray()) continue;
            for (const QJsonValue& m : list.toArray())
                if (m.isObject())
                    if (auto msg = messageOf(m.toObject(), people)) conv.messages.append(*msg);
            // Only the first key that holds an array is read, even if it gives no messages.
            break;
        }
    }
    // A conversation with no usable message is skipped silently; only an import where all are
    // skipped is refused later.
    if (conv.messages.isEmpty()) return std::nullopt;
    if (conv.messages.size() > ConversationImport::kMaxMessagesPerConversation)
        refuse(u"A conversation in the file has too many messages."_s);
    // An empty title becomes the first 30 UTF-16 units of the first message.
    if (conv.title.trimmed().isEmpty()) conv.title = conv.messages.first().text.left(30);
    return conv;
}

QList<ImportedConversation> fromJson(const QJsonDocument& doc) {
    QJsonArray list;
    if (doc.isArray()) list = doc.array();
    else {
        QJsonObject o = doc.object();
        // An object under "payload" replaces the outer object, so "payload.threads" is found by
        // the lines below.
        if (o.value(u"payload"_s).isObject()) o = o.value(u"payload"_s).toObject();
        if (o.value(u"conversations"_s).isArray()) list = o.value(u"conversations"_s).toArray();
        else if (o.value(u"threads"_s).isArray()) list = o.value(u"threads"_s).toArray();
        else list.append(o);  // a single conversation
    }
    // Counted before empty or skipped entries are removed, so the limit applies to the raw list.
    if (list.size() > ConversationImport::kMaxConversations) refuse(u"The file holds too many conversations."_s);
    QList<ImportedConversation> out;
    for (const QJsonValue& c : list) {
        // A Vornix export holds the support conversation too; it is the help desk's, not the user's.
        if (!c.isObject() || c.toObject().value(u"id"_s).toString() == u"support"_s) continue;
        if (auto conv = conversationOf(c.toObject())) out.append(*conv);
    }
    return out;
}

QList<ImportedConversation> fromText(const QString& content, const QString& filename) {
    // Speaker names match case-insensitively, and one space after the colon is dropped.
    static const QRegularExpression speaker(u"^\\s*(User|You|Me|Human|Assistant|AI|Bot|Vornix)\\s*:\\s?(.*)$"_s,
                                            QRegularExpression::CaseInsensitiveOption);
    ImportedConversation conv;
    for (const QString& line : content.split(u'\n')) {
        const auto m = speaker.match(line);
        if (m.hasMatch()) {
            // The pattern admits only names roleIsUser knows, so the dereference has a value;
            // "Human" is mapped to "user" first.
            conv.messages.append({*roleIsUser(m.captured(1).toLower() == u"human"_s ? u"user"_s : m.captured(1)), m.captured(2), {}});
        } else if (!conv.messages.isEmpty()) {
            // Lines before the first speaker line are dropped.
            conv.messages.last().text += u'\n' + line;  // a message that runs over several lines
        }
    }
    for (auto& m : conv.messages) m.text = m.text.trimmed();
    conv.messages.removeIf([](const ImportedMessage& m) { return m.text.isEmpty(); });
    if (conv.messages.isEmpty()) return {};
    // The title is the file name without folders or extensions: "notes/my chat.v2.txt" gives "my
    // chat".
    conv.title = filename.section(u'/', -1).section(u'.', 0, 0).left(30);
    if (conv.title.isEmpty()) conv.title = conv.messages.first().text.left(30);
    return {conv};
}

}  // namespace

QList<ImportedConversation> ConversationImport::parse(const QString& filename, const QString& content) {
    // Measured in UTF-8 bytes, not characters, against 8 MiB.
    if (content.toUtf8().size() > kMaxContentBytes) refuse(u"The file is too large to import."_s);
    if (content.trimmed().isEmpty()) refuse(u"The file is empty."_s);
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(content.toUtf8(), &err);
    const QList<ImportedConversation> out =
        err.error == QJsonParseError::NoError ? fromJson(doc) : fromText(content, filename);
    if (out.isEmpty()) refuse(u"The file holds no conversation this import understands."_s);
    // Checked before anything is written: an import is taken whole or not at all.
    for (const ImportedConversation& c : out)
        for (const ImportedMessage& m : c.messages)
            if (m.text.toUtf8().size() > kMaxMessageBytes) refuse(u"A message in the file is too long to import."_s);
    return out;
}

}  // namespace backend::functions
