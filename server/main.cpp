// vornix-server. "admin …" runs one of the operator's commands on a data folder and ends; anything
// else is a usage error for now.
#include "server/admin/admin_command.h"

#include <QCoreApplication>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr const char* kUsage =
    "Usage: vornix-server admin [--data-dir DIR] COMMAND\n"
    "Run \"vornix-server admin help\" for the operator's commands.\n";

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"vornix-server"_s);
    QCoreApplication::setOrganizationName(u"vornix"_s);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (!args.isEmpty() && args.first() == u"admin"_s) return server::admin::run(args.mid(1), stdout, stderr);
    std::fputs(kUsage, stderr);
    return 2;
}
