// A server on 127.0.0.1 with a certificate made for this run, over a backend in a temporary folder,
// and programs that reach it each through a link of their own: the App's side of each program is a
// messenger of its own engine, so a test speaks the bridges' protocols exactly as the App does.
#pragma once

#include "backend/runtime/backend.h"
#include "engine/abi_messenger.h"
#include "engine/engine.h"
#include "server/backend_server.h"
#include "server/client/remote_link.h"
#include "server/client/remote_uploads.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace vornix_test {

// The code of the error `act` threw as a program sees it, or empty when it threw none.
QString errorCodeOf(const std::function<void()>& act);

// PEM files made with the openssl command for this run: a certificate for 127.0.0.1 and its key, and
// a second pair that no program trusts.
struct TestCertificates {
    QString certificate;
    QString key;
    QString strangerCertificate;
    QString strangerKey;
    // Made once per process, in `dir` (throws when openssl fails).
    static const TestCertificates& make(const QString& dir);
};

class ServerFixture : public ::testing::Test {
protected:
    struct Program {
        engine::Engine engine;
        engine::AbiMessenger app{engine.api()};
        std::unique_ptr<server::RemoteLink> link;
        std::unique_ptr<server::RemoteUploads> uploads;  // goes before its link
        QString folder;
        // The newest snapshot of each document listener, by listener id.
        std::map<qint64, QVariant> snapshots;
        // How many snapshots each listener received.
        std::map<qint64, int> snapshotCounts;
        // The push messages the server handed to this program.
        QList<QVariantMap> pushes;
    };

    void SetUp() override;
    void TearDown() override;

    // The server's configuration on `port` (0: any).
    server::ServerConfig config(quint16 port) const;
    // A test's own changes to that configuration.
    virtual void adjust(server::ServerConfig& config) const { Q_UNUSED(config); }
    // Starts the server (again) on `port` (0: any).
    void startServer(quint16 port = 0);
    void stopServer();
    // Stops the server, waits until every program has seen it go, and starts it again on its port.
    void restartServer();
    server::BackendServer& serverNow() { return *_server; }
    quint16 port() const { return _port; }
    const TestCertificates& certificates() const { return *_certificates; }
    QString root() const { return _dir.path(); }

    // A program with its own folder; it trusts `caFile` (by default the server's certificate). Connects
    // at once; the test waits for the connection where it needs it.
    Program& program(const QString& name, std::optional<QString> caFile = std::nullopt);
    // Waits until the program's link is in `state`.
    bool waitForState(Program& p, server::RemoteLink::State state);

    // A method call on a channel of the program, as the App makes it; its answer, or the error thrown.
    QVariant call(Program& p, const char* channel, const QString& method, const QVariant& arguments = {});
    QVariant firestore(Program& p, const QString& method, const QVariantMap& arguments);
    // Registers an e-mail account and answers its uid.
    QString signUp(Program& p, const QString& email);
    // Signs in to an account made by signUp.
    void signIn(Program& p, const QString& email);
    // Opens document listener `id` on a collection.
    void listenTo(Program& p, qint64 id, const QString& collectionPath);
    // The texts of the documents of listener `id`'s newest snapshot.
    QStringList textsOf(Program& p, qint64 id);

private:
    QTemporaryDir _dir;
    const TestCertificates* _certificates = nullptr;
    std::unique_ptr<server::BackendServer> _server;
    quint16 _port = 0;
    std::map<QString, std::unique_ptr<Program>> _programs;
};

}  // namespace vornix_test
