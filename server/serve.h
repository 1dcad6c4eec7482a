// "vornix-server --data DIR --config FILE": serves the backend of DIR in the foreground, logging to
// stderr, until SIGTERM or SIGINT.
#pragma once

#include <QStringList>

namespace server {

// Returns the process's exit status.
int serve(const QStringList& args);

}  // namespace server
