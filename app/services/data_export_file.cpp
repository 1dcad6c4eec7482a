#include "app/services/data_export_file.h"

#include "app/utils/safe_file_names.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSaveFile>

#include <cstring>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace data_export {

QByteArray encode(const QVariant& result) {
    const QVariantMap map = result.toMap();
    const QVariant content = result.typeId() == QMetaType::QVariantMap && map.contains(u"payload"_s) ? map.value(u"payload"_s)
                                                                                                    : result;
    const QJsonValue value = QJsonValue::fromVariant(content);
    QByteArray four;
    if (value.isObject()) four = QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented);
    else if (value.isArray()) four = QJsonDocument(value.toArray()).toJson(QJsonDocument::Indented);
    else return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);   // a bare value
    // Qt indents by four spaces. Strings never hold a raw line break, so every line's leading blanks are
    // indentation alone: halving them gives the two-space form.
    // Done in place: each line moves left by half its indentation.
    const qsizetype size = four.size();
    char* data = four.data();
    qsizetype to = 0;
    qsizetype i = 0;
    while (i < size) {
        qsizetype spaces = 0;
        while (i + spaces < size && data[i + spaces] == ' ') ++spaces;
        std::memset(data + to, ' ', size_t(spaces / 2));
        to += spaces / 2;
        i += spaces;
        const char* nl = static_cast<const char*>(std::memchr(data + i, '\n', size_t(size - i)));
        const qsizetype stop = nl ? (nl - data) + 1 : size;
        std::memmove(data + to, data + i, size_t(stop - i));
        to += stop - i;
        i = stop;
    }
    four.truncate(to);
    if (four.endsWith('\n')) four.chop(1);
    return four;
}

QString fileName(const QVariant& result, qint64 nowMs) {
    const QString fallback = u"vornix-data-export-"_s + QString::number(nowMs) + u".json"_s;
    const QVariantMap map = result.toMap();
    const QString given = result.typeId() == QMetaType::QVariantMap ? map.value(u"filename"_s).toString() : QString();
    if (given.isEmpty()) return fallback;
    QString name = sanitizedFileName(given, fallback);
    if (!name.endsWith(u".json"_s, Qt::CaseInsensitive)) name += u".json"_s;
    return name;
}

QString write(const QByteArray& bytes, const QString& name, const std::optional<QString>& chosenPath,
              const QDir& fallback) {
    if (chosenPath && !chosenPath->isEmpty()) {
        // Written beside the target and moved into place at the end: a failure leaves the old file.
        QSaveFile file(*chosenPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw std::runtime_error(file.errorString().toStdString());
        return *chosenPath;
    }
    QString error;
    std::unique_ptr<QFile> file = createNewFile(fallback, name, &error);
    if (!file) throw std::runtime_error(error.toStdString());
    if (file->write(bytes) != bytes.size() || !file->flush()) {
        const QString reason = file->errorString();
        file->close();
        file->remove();   // no half-written export stays behind
        throw std::runtime_error(reason.toStdString());
    }
    file->close();
    return file->fileName();
}

}  // namespace data_export
