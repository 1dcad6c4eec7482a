// vornix-server. "--data DIR --config FILE" serves the backend of DIR; "admin …" runs one of the
// operator's commands on a data folder and ends.
#include "server/admin/admin_command.h"
#include "server/serve.h"

#include <QCoreApplication>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr const char* kUsage =
    "Usage: vornix-server --data DIR --config FILE\n"
    "       vornix-server admin [--data-dir DIR] COMMAND\n"
    "Run \"vornix-server admin help\" for the operator's commands.\n";

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"vornix-server"_s);
    QCoreApplication::setOrganizationName(u"vornix"_s);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (!args.isEmpty() && args.first() == u"admin"_s) return server::admin::run(args.mid(1), stdout, stderr);
    if (!args.isEmpty()) return server::serve(args);
    std::fputs(kUsage, stderr);
    return 2;
}
