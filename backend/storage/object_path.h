// Object paths are chosen by callers and end up in URLs and queries, so they are checked strictly:
// relative, "/"-separated, no empty, "." or ".." segment, no backslash or control character, at most
// 1024 UTF-8 bytes. Blobs are stored under random names, never under the path itself.
#pragma once

#include <QString>

namespace backend::storage {

// Throws ServiceError("invalid-argument") naming the problem; returns the path unchanged when valid.
QString validateObjectPath(const QString& path);

}  // namespace backend::storage
