/*
 * Works out the three folders the backend uses and joins file names onto them. defaults() follows
 * the platform's standard writable locations, under() nests all three in one root, and ensure()
 * creates the data and config folders before files go into them.
 */
#include "backend/common/data_paths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace backend {

DataPaths DataPaths::defaults() {
    return {QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/vornix"_s,
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/vornix"_s,
            QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + u"/vornix"_s};
}

// For example, under("/tmp/t") gives /tmp/t/data, /tmp/t/config and /tmp/t/cache.
DataPaths DataPaths::under(const QString& root) { return {root + u"/data"_s, root + u"/config"_s, root + u"/cache"_s}; }

QString DataPaths::data(const QString& name) const { return dataDir + u'/' + name; }
QString DataPaths::config(const QString& name) const { return configDir + u'/' + name; }

void DataPaths::ensure() const {
    for (const QString& dir : {dataDir, configDir}) {
        // Folders that already exist keep their permissions, and the cache folder is never created
        // here.
        if (QDir(dir).exists()) continue;
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

}  // namespace backend
