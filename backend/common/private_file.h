// Files that hold secrets or personal data (settings, outbox, logs) are created owner-only (0600).
#pragma once

#include <QByteArray>
#include <QString>

namespace backend {

// Appends bytes to the file, creating it owner-only; returns false when it cannot be written.
bool appendPrivate(const QString& path, const QByteArray& bytes);
// Replaces the file's content atomically, owner-only.
bool writePrivate(const QString& path, const QByteArray& bytes);
// Writes a new file, owner-only, complete or not at all; false when the file is already there (it is
// left as it is) or cannot be written.
bool createPrivate(const QString& path, const QByteArray& bytes);
// Narrows an existing file to owner-only; true when it already was or now is.
bool restrictToOwner(const QString& path);

}  // namespace backend
