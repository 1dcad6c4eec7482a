#include "server/admin/admin_command.h"

using namespace Qt::StringLiterals;

namespace server::admin {

int run(const QStringList& args, std::FILE* out, std::FILE* err) {
    Q_UNUSED(args);
    Q_UNUSED(out);
    std::fputs("vornix-server admin: no commands yet.\n", err);
    return 2;
}

}  // namespace server::admin
