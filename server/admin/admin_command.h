// "vornix-server admin …": the operator's commands on a data folder that no program is using (the
// folder's instance lock is held for the command's whole run; a folder in use is refused). The
// answer goes to `out`, errors to `err`; returns the process's exit status (0 done, 1 refused or
// failed, 2 not understood). Every command changes all it has to in one transaction, or nothing.
#pragma once

#include "server/admin/admin_operations.h"

#include <QStringList>

#include <cstdio>

namespace server::admin {

// The command's answer, not printed.
AdminAnswer execute(const QStringList& args);
// Prints the answer and returns the exit status.
int run(const QStringList& args, std::FILE* out, std::FILE* err);

}  // namespace server::admin
