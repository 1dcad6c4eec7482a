/*
 * Runs a real TLS server on loopback over a backend installed in a per-test temporary folder, and
 * connects client programs to it. SetUp installs the backend and starts the server. Each program
 * owns an engine, the App-side messenger on that engine, and a link to the server, and it records
 * firestore snapshots and pushes as they arrive. Helpers such as call, signUp and listenTo drive a
 * program through its method channels the way the App would. TearDown drops the programs first,
 * then stops the server, then uninstalls the backend.
 */
#include "server_fixture.h"

#include "backend/common/public_access.h"
#include "docstore/snapshot.h"
#include "engine/method_channel.h"
#include "plugin_test_fixture.h"
#include "plugins/auth/protocol.h"
#include "plugins/cloud_firestore/protocol.h"

#include <QDir>
#include <QProcess>
#include <QTimer>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace vornix_test {

namespace {
void makePair(const QString& dir, const QString& name, QString* certificate, QString* key) {
    *certificate = dir + u'/' + name + u".crt"_s;
    *key = dir + u'/' + name + u".key"_s;
    QProcess openssl;
    openssl.start(u"openssl"_s, {u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:prime256v1"_s,
                                 u"-nodes"_s, u"-days"_s, u"2"_s, u"-subj"_s, u"/CN=localhost"_s, u"-addext"_s,
                                 u"subjectAltName=IP:127.0.0.1,DNS:localhost"_s, u"-keyout"_s, *key, u"-out"_s, *certificate});
    // A run that takes longer than 30 seconds or exits non-zero throws, carrying openssl's stderr.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        throw std::runtime_error("openssl could not make a test certificate: " + openssl.readAllStandardError().toStdString());
}
}  // namespace

// Only engine::PlatformException is caught; any other exception passes through to the test.
QString errorCodeOf(const std::function<void()>& act) {
    try {
        act();
    } catch (const engine::PlatformException& e) {
        return e.code;
    }
    return {};
}

// Both statics live for the whole process, so the pairs are made on the first call only, and later
// calls return the same files whatever dir they pass; the files go into the static folder, not
// into dir.
const TestCertificates& TestCertificates::make(const QString& dir) {
    static std::unique_ptr<TestCertificates> made;
    static QTemporaryDir folder;
    Q_UNUSED(dir);
    if (!made) {
        auto c = std::make_unique<TestCertificates>();
        makePair(folder.path(), u"server"_s, &c->certificate, &c->key);
        makePair(folder.path(), u"stranger"_s, &c->strangerCertificate, &c->strangerKey);
        made = std::move(c);
    }
    return *made;
}

// The certificates must be set before config() runs, since config reads them; port 0 lets the
// system pick a free port.
void ServerFixture::SetUp() {
    ASSERT_TRUE(_dir.isValid());
    _certificates = &TestCertificates::make(_dir.path());
    backend::Backend::Options options;
    options.paths = backend::DataPaths::under(_dir.path() + u"/server"_s);
    options.paths.ensure();
    options.publicStorage = std::make_shared<const backend::PublicAccess>(config(0).publicAccess(0));
    backend::Backend::install(std::make_unique<backend::Backend>(std::move(options)));
    startServer();
}

// Programs go first, so their links and uploads are gone before the server waits for its
// connections to close; the server is dropped before the backend it was built over is uninstalled.
void ServerFixture::TearDown() {
    _programs.clear();
    stopServer();
    backend::Backend::uninstall();
}

server::ServerConfig ServerFixture::config(quint16 port) const {
    server::ServerConfig config;
    config.listen = QHostAddress::LocalHost;
    config.port = port;
    config.publicUrl = u"wss://localhost:%1"_s.arg(port);
    config.certificateFile = _certificates->certificate;
    config.keyFile = _certificates->key;
    config.heartbeatMs = 0;  // the tests end connections themselves
    // adjust runs last, so a subclass's changes win over every default set here.
    adjust(config);
    return config;
}

void ServerFixture::startServer(quint16 port) {
    _server = std::make_unique<server::BackendServer>(config(port), backend::Backend::shared());
    _server->start();
    // Read after start, so with port 0 _port holds the port actually bound.
    _port = _server->port();
}

void ServerFixture::stopServer() {
    // A second call, or a call with no server running, does nothing.
    if (!_server) return;
    _server->stop();
    // The connections answer the closing handshake before the listener goes.
    EXPECT_TRUE(waitUntil([this] { return _server->connections().isEmpty(); })) << "a connection outlived the server's stop";
    _server.reset();
}

void ServerFixture::restartServer() {
    // Each link's URL was fixed with the port at its creation, so the server must come back on the
    // same port for existing links to reconnect.
    const quint16 was = _port;
    stopServer();
    for (auto& [name, p] : _programs)
        if (p->link) {
            EXPECT_TRUE(waitUntil([&p = *p] { return p.link->state() != server::RemoteLink::State::Connected; }))
                << "a program's link still stands after the server stopped";
        }
    startServer(was);
}

// A name already in use replaces that program, which destroys the earlier one.
ServerFixture::Program& ServerFixture::program(const QString& name, std::optional<QString> caFile) {
    auto p = std::make_unique<Program>();
    p->folder = _dir.path() + u"/program-"_s + name;
    QDir().mkpath(p->folder);
    server::RemoteLink::Options options;
    options.url = QUrl(u"wss://127.0.0.1:%1"_s.arg(_port));
    options.caFile = caFile.value_or(_certificates->certificate);
    options.credentialPath = p->folder + u"/server_session"_s;
    options.host = p->engine.messenger();
    // Attempts follow each other at once: the tests wait on states, not on time.
    options.schedule = [](int, std::function<void()> then) { QTimer::singleShot(0, std::move(then)); };
    options.heartbeatMs = 0;
    options.onPush = [raw = p.get()](const QVariantMap& message) { raw->pushes.append(message); };
    p->link = std::make_unique<server::RemoteLink>(std::move(options));
    // The Program lives on the heap and is owned through a unique_ptr in _programs, so raw stays
    // valid for the lambdas and the caller until the program is replaced or TearDown clears the
    // map.
    Program* raw = p.get();
    raw->app.setMessageHandler(QString::fromLatin1(plugins::cloud_firestore::kSnapshotChannel),
                               [raw](const QByteArray& bytes, engine::BinaryMessenger::Reply reply) {
                                   // The reply goes out first, with an empty body, before the
                                   // event is decoded.
                                   reply({});
                                   const engine::MethodResponse r =
                                       engine::envelope::decodeResponse(plugins::cloud_firestore::codec(), bytes);
                                   const QVariantMap event = r.value.toMap();
                                   const qint64 id = event.value(u"id"_s).toLongLong();
                                   // An error event overwrites the last snapshot under that id,
                                   // and textsOf then returns nothing for that listener.
                                   raw->snapshots[id] = event.contains(u"error"_s) ? event.value(u"error"_s)
                                                                                  : event.value(u"snapshot"_s);
                                   ++raw->snapshotCounts[id];
                               });
    raw->link->start();
    // Uploads are made over the started link and the program's own engine messenger.
    raw->uploads = std::make_unique<server::RemoteUploads>(raw->link.get(), raw->engine.messenger());
    _programs[name] = std::move(p);
    return *raw;
}

bool ServerFixture::waitForState(Program& p, server::RemoteLink::State state) {
    return waitUntil([&] { return p.link->state() == state; });
}

QVariant ServerFixture::call(Program& p, const char* channel, const QString& method, const QVariant& arguments) {
    const QString name = QString::fromLatin1(channel);
    // Firestore calls need that plugin's codec for its own types, such as snapshots; every other
    // channel uses the standard codec.
    const engine::StandardCodec* codec = name == QLatin1StringView(plugins::cloud_firestore::kChannel)
                                             ? &plugins::cloud_firestore::codec()
                                             : &engine::StandardCodec::standard();
    return run(engine::MethodChannel(&p.app, name, codec).invoke(method, arguments));
}

QVariant ServerFixture::firestore(Program& p, const QString& method, const QVariantMap& arguments) {
    return call(p, plugins::cloud_firestore::kChannel, method, arguments);
}

QString ServerFixture::signUp(Program& p, const QString& email) {
    const QVariantMap result = call(p, plugins::auth::kChannel, u"createUserWithEmailAndPassword"_s,
                                    QVariantMap{{u"email"_s, email}, {u"password"_s, u"Secret#12"_s}})
                                   .toMap();
    // Missing keys give an empty uid rather than throwing.
    return result.value(u"user"_s).toMap().value(u"uid"_s).toString();
}

void ServerFixture::signIn(Program& p, const QString& email) {
    call(p, plugins::auth::kChannel, u"signInWithEmailAndPassword"_s,
         QVariantMap{{u"email"_s, email}, {u"password"_s, u"Secret#12"_s}});
}

void ServerFixture::listenTo(Program& p, qint64 id, const QString& collectionPath) {
    firestore(p, u"listen"_s, {{u"id"_s, id}, {u"query"_s, QVariantMap{{u"collectionPath"_s, collectionPath}}}});
}

QStringList ServerFixture::textsOf(Program& p, qint64 id) {
    QStringList texts;
    const auto it = p.snapshots.find(id);
    // No snapshot yet, or an error stored in place of a QuerySnapshot, gives an empty list.
    if (it == p.snapshots.end() || it->second.metaType() != QMetaType::fromType<docstore::QuerySnapshot>()) return texts;
    for (const docstore::DocumentSnapshot& d : it->second.value<docstore::QuerySnapshot>().documents)
        texts.append(d.data.value(u"text"_s).toString());
    // Sorted so that tests can compare without depending on document order.
    texts.sort();
    return texts;
}

}  // namespace vornix_test
