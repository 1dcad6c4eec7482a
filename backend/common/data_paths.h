// Where the embedded backend keeps its files: the data folder (databases, blobs, logs) under the XDG
// data home and the deployment settings under the XDG config home, both in a "vornix" sub-folder.
#pragma once

#include <QString>

namespace backend {

struct DataPaths {
    QString dataDir;    // …/vornix under XDG_DATA_HOME
    QString configDir;  // …/vornix under XDG_CONFIG_HOME

    static DataPaths defaults();
    // Both folders inside one root; used by tests and tools.
    static DataPaths under(const QString& root);

    QString data(const QString& name) const;
    QString config(const QString& name) const;
    // Creates both folders (owner-only) when missing.
    void ensure() const;
};

}  // namespace backend
