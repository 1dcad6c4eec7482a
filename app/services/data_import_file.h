// Reading a file the user picked for an import: at most what the backend accepts, as UTF-8 text. A ZIP
// archive (a provider's export) is opened in memory and its conversations file taken, never unpacked
// to disk.
#pragma once

#include <QCoroTask>
#include <QString>

namespace data_import {

// The backend reads at most this much content; a larger file is refused before it is read, and a ZIP
// stops unpacking as soon as its entry passes it (an archive that unpacks to gigabytes never fills
// memory).
inline constexpr qint64 kMaxBytes = 8 * 1024 * 1024;
// Entries looked at in one archive; more is not an export but an attempt to keep the reader busy.
inline constexpr int kMaxZipEntries = 10000;

struct Content {
    QString filename;   // the file's name, or the taken entry's name within an archive
    QString text;
};

// The file's text; throws std::runtime_error ("Unable to read file content" for a file that cannot be
// opened or read, a text naming the limit for content over kMaxBytes, and for a ZIP that cannot be
// read or holds no conversations file a text saying so).
//
// From a ZIP (known by its ".zip" name or its signature) one JSON or TXT entry is taken: the one named
// "conversations.json" wherever it lies, else the archive's only JSON or TXT entry. Entries that are not
// plain files, are encrypted, or whose names are absolute or climb out ("..") are never taken.
Content read(const QString& path);

// read() on a worker thread, so the window stays live while a large file or archive is read; throws
// as read() does.
QCoro::Task<Content> readInBackground(QString path);

}  // namespace data_import
