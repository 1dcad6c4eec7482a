// Where the embedded backend keeps its files: the data folder (databases, blobs, logs) under the XDG
// data home and the deployment settings under the XDG config home, both in a "vornix" sub-folder; the
// App's downloads are cached in a "vornix" sub-folder of the XDG cache home.
#pragma once

#include <QString>

namespace backend {

struct DataPaths {
    QString dataDir;    // …/vornix under XDG_DATA_HOME
    QString configDir;  // …/vornix under XDG_CONFIG_HOME
    QString cacheDir;   // …/vornix under XDG_CACHE_HOME (the App's picture cache lives there)

    static DataPaths defaults();
    // Both folders inside one root; used by tests and tools.
    static DataPaths under(const QString& root);

    QString data(const QString& name) const;
    QString config(const QString& name) const;
    // Creates the data and config folders (owner-only) when missing.
    void ensure() const;
};

}  // namespace backend
