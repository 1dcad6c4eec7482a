// Strict reading of a call's argument map: a missing required key or a value of the wrong type is
// ServiceError("invalid-argument") naming the key. Integers and doubles stay apart.
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace backend::bridge {

class Args {
public:
    explicit Args(const QVariant& arguments, QString errorCode = QStringLiteral("invalid-argument"));

    bool has(const QString& key) const;
    QString string(const QString& key) const;
    std::optional<QString> optString(const QString& key) const;
    bool boolean(const QString& key) const;
    std::optional<bool> optBoolean(const QString& key) const;
    qint64 integer(const QString& key) const;
    std::optional<qint64> optInteger(const QString& key) const;
    QByteArray bytes(const QString& key) const;
    QVariantMap map(const QString& key) const;
    std::optional<QVariantMap> optMap(const QString& key) const;
    QVariantList list(const QString& key) const;
    std::optional<QVariantList> optList(const QString& key) const;
    const QVariantMap& all() const { return _map; }

    [[noreturn]] void invalid(const QString& key, const char* expected) const;

private:
    QVariant value(const QString& key) const;
    QVariantMap _map;
    QString _code;
};

bool isString(const QVariant& v);
bool isInteger(const QVariant& v);
bool isMap(const QVariant& v);
bool isList(const QVariant& v);

}  // namespace backend::bridge
