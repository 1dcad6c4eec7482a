#include "utils/message_author.h"

using namespace Qt::StringLiterals;

namespace {
QString textOf(const QVariantMap& m, const QString& key) {
    const QVariant v = m.value(key);
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}
}  // namespace

MessageAuthor messageAuthorOf(const QVariantMap& message) {
    const QString role = textOf(message, u"role"_s);
    const QString author = textOf(message, u"authorId"_s);
    if (role == u"Assistant"_s) return {true, {}};
    if (role == u"User"_s) return {false, author};
    // Messages stored before every message carried its role: the assistant's are the ones it sent.
    const QString sender = textOf(message, u"sender"_s);
    if (sender.compare(u"Vornix"_s, Qt::CaseInsensitive) == 0 || (author.isEmpty() && sender.isEmpty())) return {true, {}};
    return {false, author.isEmpty() ? sender : author};
}
