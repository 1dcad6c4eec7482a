// Reading a file the user picked for an import: at most what the backend accepts, as UTF-8 text.
#pragma once

#include <QString>

namespace data_import {

// The backend reads at most this much content; a larger file is refused before it is read.
inline constexpr qint64 kMaxBytes = 8 * 1024 * 1024;

// The file's text; throws std::runtime_error ("Unable to read file content" for a file that cannot be
// opened or read, a text naming the limit for a file over kMaxBytes).
QString read(const QString& path);

}  // namespace data_import
