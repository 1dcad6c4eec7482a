/*
 * Parses "--data DIR --config FILE", builds the backend over that one folder, serves it until the
 * event loop ends, then stops the server and removes the backend. Usage errors give exit status 2.
 * Any std::exception thrown while loading the configuration, reading the TLS files or starting
 * ends the run with its message on stderr and status 1.
 */
#include "server/serve.h"

#include "backend/common/data_paths.h"
#include "backend/runtime/backend.h"
#include "backend/common/public_access.h"
#include "host/quit_on_signals.h"
#include "server/backend_server.h"
#include "server/server_config.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace server {

int serve(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Serves the Vornix backend of one data folder to programs over TLS WebSockets."_s);
    const QCommandLineOption dataOption(u"data"_s, u"The data folder (made when missing)."_s, u"DIR"_s);
    const QCommandLineOption configOption(u"config"_s, u"The server's configuration file (JSON)."_s, u"FILE"_s);
    parser.addOption(dataOption);
    parser.addOption(configOption);
    parser.addHelpOption();
    // QCommandLineParser takes the first element as the program's name, so the application path is
    // put before the arguments; a failed parse or a missing --data or --config gives the usage
    // text.
    if (!parser.parse(QStringList{QCoreApplication::applicationFilePath()} + args) || !parser.isSet(dataOption) ||
        !parser.isSet(configOption)) {
        std::fputs("Usage: vornix-server --data DIR --config FILE\n       vornix-server admin [--data-dir DIR] COMMAND\n",
                   stderr);
        return 2;
    }
    try {
        const ServerConfig config = ServerConfig::load(parser.value(configOption));
        // Made absolute so that every path built from it below names the same folder whatever the
        // working folder is.
        const QString dataDir = QDir(parser.value(dataOption)).absolutePath();
        backend::Backend::Options options;
        // One folder holds it all: the stores, the blobs and the backend's settings.json.
        options.paths = backend::DataPaths{dataDir, dataDir, dataDir + u"/cache"_s};
        options.paths.ensure();
        options.geminiApiKey = config.geminiApiKey;
        // publicAccess reads the certificate and key when TLS is configured, so a bad TLS file
        // throws here, before the backend is installed.
        options.publicStorage = std::make_shared<const backend::PublicAccess>(config.publicAccess(config.storagePort));
        backend::Backend& backend = backend::Backend::install(std::make_unique<backend::Backend>(std::move(options)));
        backend.loadSettings();
        BackendServer server(config, backend);
        server.start();
        QuitOnSignals signals_([] { QCoreApplication::quit(); }, nullptr);
        const int status = QCoreApplication::exec();
        // The server was built on the installed backend, so it is stopped before the backend is
        // uninstalled.
        server.stop();
        backend::Backend::uninstall();
        std::fputs("vornix-server: stopped\n", stderr);
        return status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vornix-server: %s\n", e.what());
        return 1;
    }
}

}  // namespace server
