// File names that come from outside (a message, a download) made safe to use inside a folder of ours.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <memory>
#include <optional>

// One path segment: path separators, control and bidirectional formatting characters become "_",
// leading dots are dropped (so no "..", no hidden file), trailing dots and blanks trimmed. A name with
// nothing left becomes fallback.
QString sanitizedFileName(const QString& name, const QString& fallback = QStringLiteral("file"));

// Creates and opens for writing a new file in dir named name (already safe), or "stem (1).ext",
// "stem (2).ext" ... when that exists: an existing file is never opened or replaced. Null when no file
// could be created, with the reason in error. With permissions, the file is created with those (never
// wider than the umask allows) instead of the umask's default.
std::unique_ptr<QFile> createNewFile(const QDir& dir, const QString& name, QString* error = nullptr,
                                     std::optional<QFile::Permissions> permissions = std::nullopt);
