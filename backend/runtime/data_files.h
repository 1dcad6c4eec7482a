// The embedded backend's own files, looked at once at start before anything opens them: the folders
// are narrowed to their owner, and every database is checked, so a damaged, foreign or unusable file
// is told to the user instead of crashing the program or showing an empty, silent window. A damaged
// file is only read, never repaired, replaced or rewritten: the user decides what becomes of it.
//
// The check before the window costs the same for a small and a huge store: the header, the schema
// (every table is one this store keeps, with the columns it writes) and a first read of each table.
// Reading every page (SQLite's quick_check) takes seconds on a big store that is not in the page
// cache, so it runs only when the last run did not end cleanly, and then on a worker thread.
#pragma once

#include "backend/common/data_paths.h"

#include <QString>
#include <QStringList>

#include <functional>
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
    // Costs the same whatever the size of the files.
    static std::optional<DataFileProblem> check(const DataPaths& paths);
    // How far a full check is, from 0 to 1, told from the thread that runs it.
    using Progress = std::function<void(double done)>;
    // Reads every page of every database that exists (slow on a big store): for a worker thread,
    // after a run that did not end cleanly. Never writes. The files are first read through in file
    // order, as one sequential read, so that the check then finds every page in memory: a cold store
    // checked page by page in the order of its trees is read in random order, several times slower.
    static std::optional<DataFileProblem> fullCheck(const DataPaths& paths, const Progress& progress = {});
    // The share of a full check's progress that reading the files through takes (the rest: checking).
    static constexpr double kReadShare = 0.8;
    // Narrows the backend's folders and the cache folder (made when missing) to the owner.
    static void restrictAllToOwner(const DataPaths& paths);
    // Both steps: check, then (when the check finds nothing) narrow.
    static std::optional<DataFileProblem> prepare(const DataPaths& paths);
};

// A mark in the data folder while the program runs: found at start, it says the last run was killed
// or crashed, so its files may hold damage that the cheap check cannot see.
class RunningMark {
public:
    explicit RunningMark(const DataPaths& paths);
    ~RunningMark();  // the run ended cleanly
    RunningMark(const RunningMark&) = delete;
    RunningMark& operator=(const RunningMark&) = delete;

    // Whether a run that did not end cleanly left its mark (looked at before a mark is made).
    static bool leftByUncleanRun(const DataPaths& paths);
    static QString path(const DataPaths& paths);

private:
    QString _path;
};

}  // namespace backend
