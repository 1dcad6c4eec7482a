/*
 * Reads method-call arguments from a map with strict types: each getter fetches a key, checks its
 * variant type and throws a ServiceError with the code given at construction and a message naming
 * the key; the opt forms answer nullopt for an absent or null key and otherwise check like the
 * required ones.
 */
#include "backend/bridge/args.h"

#include "backend/common/service_error.h"

using namespace Qt::StringLiterals;

namespace backend::bridge {

bool isString(const QVariant& v) { return v.typeId() == QMetaType::QString; }
bool isInteger(const QVariant& v) {
    // Only integer types pass; a double such as 3.0 is refused, and an accepted value is read as
    // qint64.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}
bool isMap(const QVariant& v) { return v.typeId() == QMetaType::QVariantMap || v.typeId() == QMetaType::QVariantHash; }
bool isList(const QVariant& v) { return v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList; }

Args::Args(const QVariant& arguments, QString errorCode) : _code(std::move(errorCode)) {
    // No arguments at all give an empty map, so every required getter then fails for its key.
    if (arguments.isNull() || !arguments.isValid()) return;
    if (!isMap(arguments)) throw ServiceError(_code, u"The arguments must be a map."_s);
    _map = arguments.toMap();
}

void Args::invalid(const QString& key, const char* expected) const {
    // Always throws: for key "limit" and "an integer" the message is "\"limit\" must be an
    // integer."
    throw ServiceError(_code, u"\"%1\" must be %2."_s.arg(key, QLatin1StringView(expected)));
}

bool Args::has(const QString& key) const {
    const auto it = _map.constFind(key);
    // A key sent as null counts as absent, so optString and the other opt forms answer nullopt for
    // it.
    return it != _map.constEnd() && it->isValid() && !it->isNull();
}

QVariant Args::value(const QString& key) const { return has(key) ? _map.value(key) : QVariant(); }

QString Args::string(const QString& key) const {
    const QVariant v = value(key);
    // A missing key yields an invalid variant, which fails this check too, so a required key that
    // is absent gets the same message as one of the wrong type.
    if (!isString(v)) invalid(key, "a text");
    return v.toString();
}
std::optional<QString> Args::optString(const QString& key) const {
    if (!has(key)) return std::nullopt;
    return string(key);
}
bool Args::boolean(const QString& key) const {
    const QVariant v = value(key);
    if (v.typeId() != QMetaType::Bool) invalid(key, "a boolean");
    return v.toBool();
}
std::optional<bool> Args::optBoolean(const QString& key) const {
    if (!has(key)) return std::nullopt;
    return boolean(key);
}
qint64 Args::integer(const QString& key) const {
    const QVariant v = value(key);
    if (!isInteger(v)) invalid(key, "an integer");
    return v.toLongLong();
}
std::optional<qint64> Args::optInteger(const QString& key) const {
    if (!has(key)) return std::nullopt;
    return integer(key);
}
QByteArray Args::bytes(const QString& key) const {
    const QVariant v = value(key);
    if (v.typeId() != QMetaType::QByteArray) invalid(key, "bytes");
    return v.toByteArray();
}
QVariantMap Args::map(const QString& key) const {
    const QVariant v = value(key);
    if (!isMap(v)) invalid(key, "a map");
    return v.toMap();
}
std::optional<QVariantMap> Args::optMap(const QString& key) const {
    if (!has(key)) return std::nullopt;
    return map(key);
}
QVariantList Args::list(const QString& key) const {
    const QVariant v = value(key);
    if (!isList(v)) invalid(key, "a list");
    return v.toList();
}
std::optional<QVariantList> Args::optList(const QString& key) const {
    if (!has(key)) return std::nullopt;
    return list(key);
}

}  // namespace backend::bridge
