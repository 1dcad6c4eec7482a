// The embedded backend's own files, looked at once at start before anything opens them: the folders
// are narrowed to their owner, and every database is checked, so a damaged or unusable file is told
// to the user instead of crashing the program or showing an empty, silent window. A damaged file is
// only read, never repaired, replaced or rewritten: the user decides what becomes of it.
#pragma once

#include "backend/common/data_paths.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace backend {

struct DataFileProblem {
    QString path;     // the folder or file
    QString problem;  // what is wrong with it, one sentence without the path
};

class DataFiles {
public:
    // The databases of the data folder, by file name.
    static QStringList databaseNames();
    // Takes every right of group and others from the folders and all they hold (files 0600, folders
    // 0700 when they were wider); never widens a right, never follows a symbolic link.
    static void restrictToOwner(const QStringList& folders);
    // Creates the folders when missing (owner-only) and checks that each is a writable folder and
    // that each database that exists is a file that can be written and reads back sound.
    static std::optional<DataFileProblem> check(const DataPaths& paths);
    // Both steps, over the backend's folders and the cache folder: what the program does at start.
    // When the check finds a problem, nothing is narrowed.
    static std::optional<DataFileProblem> prepare(const DataPaths& paths);
};

}  // namespace backend
