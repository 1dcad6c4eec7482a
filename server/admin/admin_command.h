// The operator's commands of vornix-server ("vornix-server admin …"). Each command writes its answer
// to `out` and its errors to `err`, and returns the process's exit status (0 on success).
#pragma once

#include <QStringList>

#include <cstdio>

namespace server::admin {

int run(const QStringList& args, std::FILE* out, std::FILE* err);

}  // namespace server::admin
