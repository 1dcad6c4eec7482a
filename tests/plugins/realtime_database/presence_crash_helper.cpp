// Marks a user online the way the application does (an on-disconnect "offline" first), says "ready"
// and then waits to be killed. Arguments: <root folder> <uid>.
#include "backend/presence/realtime_database.h"
#include "backend/runtime/backend.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace Qt::StringLiterals;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) return 2;
    backend::Backend::Options options;
    options.paths = backend::DataPaths::under(args[1]);
    auto& b = backend::Backend::install(std::make_unique<backend::Backend>(options));
    const QString path = u"status/"_s + args[2];
    const QVariantMap stamp{{u".sv"_s, u"timestamp"_s}};
    b.database().onDisconnectSet(path, QVariantMap{{u"state"_s, u"offline"_s}, {u"last_changed"_s, stamp}});
    b.database().set(path, QVariantMap{{u"state"_s, u"online"_s}, {u"last_changed"_s, stamp}});
    QTextStream(stdout) << "ready" << Qt::endl;
    return app.exec();
}
