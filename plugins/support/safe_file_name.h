// File names that come from the application (or from a download) are outside input: these helpers
// make one safe to use inside a folder of ours and create a file without replacing another.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <memory>

namespace plugins::support {

// One path segment made from `name` (its segments joined by "_"): no path separators, no "..", no control or bidirectional
// formatting characters, no leading dots, at most 255 UTF-8 bytes (the extension kept). Never empty:
// a name with nothing left becomes `fallback` (sanitised the same way; "file" when that is empty too).
QString safeFileName(const QString& name, const QString& fallback = {});

// Creates a new file in `dir` named `name` (already safe), or "name (1).ext", "name (2).ext" ... when
// that exists, never opening an existing file. Returns the open file, or null with `error` set.
std::unique_ptr<QFile> createUniqueFile(const QDir& dir, const QString& name, QString* error = nullptr);

}  // namespace plugins::support
