#include "app/services/data_import_file.h"

#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace data_import {

QString read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("Unable to read file content");
    // The size is asked of the open file, so a file that grows meanwhile is still cut at the limit.
    if (file.size() > kMaxBytes) throw std::runtime_error("The file is larger than 8 MB, the most an import can take");
    const QByteArray bytes = file.read(kMaxBytes + 1);
    if (file.error() != QFileDevice::NoError) throw std::runtime_error("Unable to read file content");
    if (bytes.size() > kMaxBytes) throw std::runtime_error("The file is larger than 8 MB, the most an import can take");
    return QString::fromUtf8(bytes);
}

}  // namespace data_import
