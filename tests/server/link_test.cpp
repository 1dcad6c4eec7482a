// Programs and a server on loopback over TLS: accounts, documents and listeners travel over the
// link; every call runs as the account the connection signed in as.
#include "server_fixture.h"

#include "backend/auth/auth_service.h"
#include "backend/live/live_server.h"
#include "backend/messaging/messaging_service.h"
#include "backend/storage/download_server.h"
#include "backend/storage/storage_service.h"
#include "docstore/field_value.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "plugin_test_fixture.h"
#include "plugins/auth/protocol.h"
#include "plugins/cloud_firestore/protocol.h"
#include "plugins/cloud_functions/protocol.h"
#include "plugins/realtime_database/protocol.h"
#include "server/wire/frame.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QWebSocket>

#include <sys/resource.h>

#include <algorithm>

using namespace Qt::StringLiterals;
using server::RemoteLink;
using vornix_test::errorCodeOf;
using vornix_test::waitUntil;

namespace {

QVariant fv(const docstore::FieldValue& v) { return QVariant::fromValue(v); }

// The server's stored files, each with its size and time: what a refused input must leave alone.
QStringList stored() {
    QStringList files;
    const QDir data(backend::Backend::shared().paths().dataDir);
    for (const QFileInfo& f : data.entryInfoList(QDir::Files, QDir::Name))
        files << f.fileName() + u' ' + QString::number(f.size()) + u' ' + f.lastModified().toString(Qt::ISODateWithMs);
    return files;
}

QVariantMap write(const QString& type, const QString& path, const QVariantMap& data = {}) {
    return {{u"type"_s, type}, {u"path"_s, path}, {u"data"_s, data}};
}

class Link : public vornix_test::ServerFixture {
protected:
    // A's group with its link code, as the group's owner writes it.
    QString makeGroup(Program& a, const QString& uid) {
        const QString path = u"users/%1/threads/g1"_s.arg(uid);
        firestore(a, u"commit"_s,
                  {{u"writes"_s, QVariantList{write(u"set"_s, path,
                                                    {{u"userId"_s, uid}, {u"isGroup"_s, true}, {u"title"_s, u"Trip"_s},
                                                     {u"members"_s, QVariantList{uid}},
                                                     {u"memberDetails"_s, QVariantList{QVariantMap{{u"uid"_s, uid}}}},
                                                     {u"inviteCode"_s, u"k3x9q2m7ab"_s}, {u"isPublic"_s, true},
                                                     {u"permission"_s, u"public"_s}, {u"linkDeleted"_s, false}})}}});
        return path;
    }
    void join(Program& b, const QString& uid, const QString& group) {
        firestore(b, u"commit"_s,
                  {{u"writes"_s,
                    QVariantList{write(u"update"_s, group,
                                       {{u"members"_s, fv(docstore::FieldValue::arrayUnion({uid}))},
                                        {u"memberDetails"_s, fv(docstore::FieldValue::arrayUnion({QVariantMap{
                                                                 {u"uid"_s, uid}, {u"name"_s, u"B"_s}, {u"inviteCode"_s, u"k3x9q2m7ab"_s}}}))}})}}});
    }
    void post(Program& p, const QString& group, const QString& id, const QString& uid, const QString& sender,
              const QString& text) {
        firestore(p, u"commit"_s,
                  {{u"writes"_s, QVariantList{write(u"set"_s, group + u"/chats/"_s + id,
                                                    {{u"authorId"_s, uid}, {u"sender"_s, sender}, {u"role"_s, u"User"_s},
                                                     {u"text"_s, text}})}}});
    }
    QString currentUid(Program& p) {
        return call(p, plugins::auth::kChannel, u"currentUser"_s).toMap().value(u"uid"_s).toString();
    }
};

// A registers and makes a group; B registers, finds it by its link's code and joins; each sees the
// other's message, each as its author. What a program claims about who it is counts for nothing.
TEST_F(Link, TwoProgramsShareAGroupAndEachWritesOnlyAsItself) {
    Program& a = program(u"a"_s);
    Program& b = program(u"b"_s);
    ASSERT_TRUE(waitForState(a, RemoteLink::State::Connected)) << a.link->lastProblem().toStdString();
    ASSERT_TRUE(waitForState(b, RemoteLink::State::Connected));
    const QString uidA = signUp(a, u"a@example.org"_s);
    const QString uidB = signUp(b, u"b@example.org"_s);
    ASSERT_FALSE(uidA.isEmpty());
    ASSERT_NE(uidA, uidB);
    EXPECT_EQ(currentUid(a), uidA);
    EXPECT_EQ(currentUid(b), uidB);

    const QString group = makeGroup(a, uidA);
    // Before joining, B reaches nothing of the group.
    EXPECT_EQ(errorCodeOf([&] { firestore(b, u"get"_s, {{u"path"_s, group}}); }), u"permission-denied"_s);
    const QVariant found = firestore(
        b, u"runQuery"_s,
        {{u"query"_s, QVariantMap{{u"collectionPath"_s, u"users/%1/threads"_s.arg(uidA)},
                                  {u"where"_s, QVariantMap{{u"and"_s, QVariantList{
                                                   QVariantMap{{u"field"_s, u"inviteCode"_s}, {u"op"_s, u"=="_s}, {u"value"_s, u"k3x9q2m7ab"_s}},
                                                   QVariantMap{{u"field"_s, u"linkDeleted"_s}, {u"op"_s, u"=="_s}, {u"value"_s, false}}}}}}}}});
    ASSERT_EQ(found.value<docstore::QuerySnapshot>().documents.size(), 1);
    join(b, uidB, group);

    listenTo(a, 1, group + u"/chats"_s);
    listenTo(b, 1, group + u"/chats"_s);
    post(a, group, u"m1"_s, uidA, uidA, u"hello from A"_s);
    post(b, group, u"m2"_s, uidB, uidB, u"hello from B"_s);
    const QStringList both{u"hello from A"_s, u"hello from B"_s};
    EXPECT_TRUE(waitUntil([&] { return textsOf(a, 1) == both && textsOf(b, 1) == both; }))
        << textsOf(a, 1).join(u", "_s).toStdString() << " / " << textsOf(b, 1).join(u", "_s).toStdString();
    const auto authors = [&](Program& p) {
        QStringList list;
        for (const auto& d : p.snapshots[1].value<docstore::QuerySnapshot>().documents)
            list << d.data.value(u"authorId"_s).toString();
        list.sort();
        return list;
    };
    QStringList expected{uidA, uidB};
    expected.sort();
    EXPECT_EQ(authors(a), expected);

    // B writing in A's name, or as A's author id, is refused: the rules see B's connection only.
    EXPECT_EQ(errorCodeOf([&] { post(b, group, u"m3"_s, uidB, uidA, u"forged sender"_s); }), u"permission-denied"_s);
    EXPECT_EQ(errorCodeOf([&] { post(b, group, u"m4"_s, uidA, uidA, u"forged author"_s); }), u"permission-denied"_s);
    // A program that never signed in reaches nothing.
    Program& stranger = program(u"stranger"_s);
    EXPECT_EQ(errorCodeOf([&] { firestore(stranger, u"get"_s, {{u"path"_s, group}}); }), u"permission-denied"_s);
    EXPECT_EQ(currentUid(stranger), QString());
}

// The server goes and comes back: both programs reconnect as the same people, their listeners are
// whole (the next message arrives once), and a write while it is away fails clearly and is not made.
TEST_F(Link, ListenersAndSignInSurviveAServerRestart) {
    Program& a = program(u"a"_s);
    Program& b = program(u"b"_s);
    const QString uidA = signUp(a, u"a@example.org"_s);
    const QString uidB = signUp(b, u"b@example.org"_s);
    const QString group = makeGroup(a, uidA);
    join(b, uidB, group);
    listenTo(b, 7, group + u"/chats"_s);
    post(a, group, u"m1"_s, uidA, uidA, u"before"_s);
    ASSERT_TRUE(waitUntil([&] { return textsOf(b, 7) == QStringList{u"before"_s}; }));

    const quint16 was = port();
    stopServer();
    ASSERT_TRUE(waitForState(a, RemoteLink::State::Away));
    ASSERT_TRUE(waitForState(b, RemoteLink::State::Away));
    EXPECT_EQ(errorCodeOf([&] { post(a, group, u"m2"_s, uidA, uidA, u"while away"_s); }), u"unavailable"_s);

    startServer(was);
    ASSERT_TRUE(waitForState(a, RemoteLink::State::Connected)) << a.link->lastProblem().toStdString();
    ASSERT_TRUE(waitForState(b, RemoteLink::State::Connected));
    EXPECT_EQ(currentUid(a), uidA);
    EXPECT_EQ(currentUid(b), uidB);
    post(a, group, u"m3"_s, uidA, uidA, u"after"_s);
    ASSERT_TRUE(waitUntil([&] { return textsOf(b, 7) == QStringList{u"after"_s, u"before"_s}; }))
        << textsOf(b, 7).join(u", "_s).toStdString();
    // The write made while away is nowhere.
    const QVariantMap m2{{u"path"_s, QString(group + u"/chats/m2"_s)}};
    EXPECT_FALSE(firestore(a, u"get"_s, m2).value<docstore::DocumentSnapshot>().exists);
}

// A sign-out ends the session's credential: another program presenting it (a copied one) is closed
// and comes back signed out; the credential kept on the device goes too.
TEST_F(Link, ASignOutEndsEveryConnectionOfItsSession) {
    Program& a = program(u"a"_s);
    const QString uidA = signUp(a, u"a@example.org"_s);
    const QString kept = a.folder + u"/server_session"_s;
    ASSERT_TRUE(QFile::exists(kept));
    EXPECT_EQ(QFile(kept).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    Program& copy = program(u"copy"_s);
    ASSERT_TRUE(waitForState(copy, RemoteLink::State::Connected));
    QFile::remove(copy.folder + u"/server_session"_s);
    ASSERT_TRUE(QFile::copy(kept, copy.folder + u"/server_session"_s));
    // The copy presents the credential on its next connection.
    restartServer();
    ASSERT_TRUE(waitForState(copy, RemoteLink::State::Connected));
    ASSERT_TRUE(waitForState(a, RemoteLink::State::Connected));
    EXPECT_EQ(currentUid(copy), uidA);

    call(a, plugins::auth::kChannel, u"signOut"_s);
    EXPECT_FALSE(QFile::exists(kept));
    EXPECT_TRUE(waitUntil([&] { return copy.link->state() != RemoteLink::State::Connected; }));
    ASSERT_TRUE(waitForState(copy, RemoteLink::State::Connected));
    EXPECT_EQ(currentUid(copy), QString());
    EXPECT_FALSE(QFile::exists(copy.folder + u"/server_session"_s));
}

// A server whose certificate the program does not trust is never talked to: calls fail at once with
// a clear error, and the window has a reason to show.
// Wrong passwords count for the account and for the client's address in the store every connection
// shares: a fresh connection neither resets nor escapes them, and guessing across many accounts from
// one address meets a limit of its own.
TEST_F(Link, WrongPasswordsCountPerAccountAndPerAddressWhateverTheConnection) {
    using backend::AuthService;
    Program& owner = program(u"owner"_s);
    signUp(owner, u"victim@example.org"_s);
    Program& other = program(u"other"_s);
    signUp(other, u"other@example.org"_s);
    int connections = 0;
    Program* p = nullptr;
    auto guess = [&](const QString& email) {
        // Every two guesses on a new connection, as a client that reconnects would make them.
        if (connections % 2 == 0) p = &program(u"guesser%1"_s.arg(connections));
        ++connections;
        return errorCodeOf([&] {
            call(*p, plugins::auth::kChannel, u"signInWithEmailAndPassword"_s,
                 QVariantMap{{u"email"_s, email}, {u"password"_s, u"not-it"_s}});
        });
    };
    for (int i = 0; i < AuthService::kMaxPasswordFailures; ++i) ASSERT_EQ(guess(u"victim@example.org"_s), u"wrong-password"_s);
    // The right password on yet another connection: the account is held off.
    Program& late = program(u"late"_s);
    EXPECT_EQ(errorCodeOf([&] { signIn(late, u"victim@example.org"_s); }), u"too-many-requests"_s);

    // Guesses spread over addresses that have no account, each far below the account limit.
    int failures = AuthService::kMaxPasswordFailures;
    for (int i = 0; failures < AuthService::kMaxFailuresPerClientAddress - 1; ++i, ++failures)
        ASSERT_EQ(guess(u"nobody%1@example.org"_s.arg(i)), u"wrong-password"_s);
    Program& before = program(u"before"_s);
    EXPECT_EQ(errorCodeOf([&] { signIn(before, u"other@example.org"_s); }), QString()) << "one short of the limit";
    EXPECT_EQ(guess(u"nobody-last@example.org"_s), u"wrong-password"_s);
    Program& after = program(u"after"_s);
    EXPECT_EQ(errorCodeOf([&] { signIn(after, u"other@example.org"_s); }), u"too-many-requests"_s)
        << "this address has used its guesses, whatever the account";
}

TEST_F(Link, AnUntrustedCertificateIsRefused) {
    Program& p = program(u"p"_s, certificates().strangerCertificate);
    EXPECT_EQ(errorCodeOf([&] { call(p, plugins::auth::kChannel, u"currentUser"_s); }), u"unavailable"_s);
    EXPECT_EQ(p.link->state(), RemoteLink::State::Away);
    EXPECT_TRUE(p.link->lastProblem().contains(u"certificate"_s)) << p.link->lastProblem().toStdString();
    EXPECT_TRUE(serverNow().connections().isEmpty());
}

// ---- bad input on a raw socket: each is refused, the server stays up, nothing stored changes -------

struct RawCase {
    const char* name;
    std::function<void(QWebSocket&)> send;
    QString refusal;  // the refusal's code, or empty when the socket is simply closed
};
void PrintTo(const RawCase& c, std::ostream* os) { *os << c.name; }

class RawInput : public Link, public ::testing::WithParamInterface<RawCase> {};

QByteArray frame(const server::wire::Frame& f) { return server::wire::encodeFrame(f); }

TEST_P(RawInput, IsRefusedAndTheServerStaysUp) {
    const RawCase& c = GetParam();
    QWebSocket socket;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(certificates().certificate));
    socket.setSslConfiguration(tls);
    socket.setMaxAllowedIncomingMessageSize(server::wire::kMaxMessageBytes);
    QString refusal;
    bool closed = false;
    QObject::connect(&socket, &QWebSocket::binaryMessageReceived, [&](const QByteArray& bytes) {
        if (auto f = server::wire::decodeFrame(bytes); f && f->kind == server::wire::Frame::Kind::Refusal) refusal = f->channel;
    });
    QObject::connect(&socket, &QWebSocket::disconnected, [&] { closed = true; });
    bool open = false;
    QObject::connect(&socket, &QWebSocket::connected, [&] { open = true; });
    // The presence store the connections use is opened by any that says hello: it is there before.
    backend::Backend::shared().database();
    const QStringList before = stored();
    socket.open(QUrl(u"wss://127.0.0.1:%1"_s.arg(port())));
    ASSERT_TRUE(waitUntil([&] { return open; })) << socket.errorString().toStdString();
    c.send(socket);
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_EQ(refusal, c.refusal);
    EXPECT_EQ(stored(), before);

    // The server still serves a program.
    Program& p = program(u"after"_s);
    ASSERT_TRUE(waitForState(p, RemoteLink::State::Connected));
    EXPECT_EQ(currentUid(p), QString());
}

INSTANTIATE_TEST_SUITE_P(
    Server, RawInput,
    ::testing::Values(
        RawCase{"text_frame", [](QWebSocket& s) { s.sendTextMessage(u"hello"_s); }, u"bad-frame"_s},
        RawCase{"garbage", [](QWebSocket& s) { s.sendBinaryMessage(QByteArray("\x0d\xff\xff\xff", 4)); }, u"bad-frame"_s},
        RawCase{"call_before_hello",
                [](QWebSocket& s) {
                    s.sendBinaryMessage(frame(server::wire::Frame::call(1, QString::fromLatin1(plugins::auth::kChannel), {})));
                },
                u"hello-first"_s},
        RawCase{"other_version",
                [](QWebSocket& s) {
                    server::wire::Frame hello = server::wire::Frame::hello({});
                    hello.id = 99;
                    s.sendBinaryMessage(frame(hello));
                },
                u"unsupported-version"_s},
        RawCase{"a_second_hello",
                [](QWebSocket& s) {
                    s.sendBinaryMessage(frame(server::wire::Frame::hello({})));
                    s.sendBinaryMessage(frame(server::wire::Frame::hello({})));
                },
                u"bad-frame"_s},
        RawCase{"a_reply_from_the_program",
                [](QWebSocket& s) {
                    s.sendBinaryMessage(frame(server::wire::Frame::hello({})));
                    s.sendBinaryMessage(frame(server::wire::Frame::reply(7, QByteArray("x"))));
                },
                u"bad-frame"_s},
        RawCase{"message_over_the_cap",
                [](QWebSocket& s) { s.sendBinaryMessage(QByteArray(server::wire::kMaxMessageBytes + 1, 'x')); }, QString()}),
    [](const ::testing::TestParamInfo<RawCase>& info) { return std::string(info.param.name); });

// ---- connections that never introduce themselves ------------------------------------------------

// Raises this process's soft limit of open files to its hard limit: a test that holds many
// connections holds both of their ends.
void allowManyOpenFiles() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// One idle client connection: `reached` once it got as far as it goes, `dropped` once the server
// ended it.
struct IdleConnection {
    std::unique_ptr<QObject> socket;
    bool reached = false;
    bool dropped = false;
};

// A plain TCP connection (from `from`, when given) that sends nothing.
void openTcp(IdleConnection& c, quint16 port, const QHostAddress& from = {}) {
    auto* s = new QTcpSocket;
    c.socket.reset(s);
    QObject::connect(s, &QTcpSocket::connected, [&c] { c.reached = true; });
    QObject::connect(s, &QTcpSocket::disconnected, [&c] { c.dropped = true; });
    QObject::connect(s, &QTcpSocket::errorOccurred, [&c] { c.dropped = true; });
    if (!from.isNull()) s->bind(from);
    s->connectToHost(QHostAddress::LocalHost, port);
}

// A TLS connection that never asks for the upgrade.
void openTls(IdleConnection& c, quint16 port) {
    auto* s = new QSslSocket;
    c.socket.reset(s);
    s->setPeerVerifyMode(QSslSocket::VerifyNone);
    QObject::connect(s, &QSslSocket::encrypted, [&c] { c.reached = true; });
    QObject::connect(s, &QSslSocket::disconnected, [&c] { c.dropped = true; });
    s->connectToHostEncrypted(u"127.0.0.1"_s, port);
}

// An upgraded WebSocket that never says hello.
void openWebSocket(IdleConnection& c, quint16 port) {
    auto* s = new QWebSocket;
    c.socket.reset(s);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    s->setSslConfiguration(tls);
    QObject::connect(s, &QWebSocket::connected, [&c] { c.reached = true; });
    QObject::connect(s, &QWebSocket::disconnected, [&c] { c.dropped = true; });
    s->open(QUrl(u"wss://127.0.0.1:%1"_s.arg(port)));
}

// The server's listeners: the programs' WebSocket, the downloads' https, live voice's wss.
enum class Listener { Programs, Downloads, LiveVoice };

struct HalfOpenCase {
    const char* name;
    int count;
    void (*open)(IdleConnection&, quint16 port);
    Listener listener = Listener::Programs;
};
void PrintTo(const HalfOpenCase& c, std::ostream* os) { *os << c.name; }

class HalfOpen : public Link, public ::testing::WithParamInterface<HalfOpenCase> {
protected:
    void adjust(server::ServerConfig& config) const override {
        // Long enough for hundreds of TLS handshakes, client and server in this one process, on a loaded
        // machine: a connection ended before it gets as far as its row stops tests nothing of that stage.
        config.helloTimeoutMs = 10000;
        config.maxWaitingPerAddress = 100000;  // here only the deadline is looked at
    }
};

// Each connection that stops short of the hello is ended at its deadline, whatever stage it stopped
// at; meanwhile a program is served, and nothing stored changes.
TEST_P(HalfOpen, EachIsDroppedAtItsDeadlineWhileAProgramIsServed) {
    const HalfOpenCase& c = GetParam();
    allowManyOpenFiles();
    quint16 at = port();
    if (c.listener == Listener::Downloads) {
        backend::storage::DownloadServer& downloads = backend::Backend::shared().storage().server();
        ASSERT_TRUE(downloads.start());
        at = downloads.port();
    } else if (c.listener == Listener::LiveVoice) {
        ASSERT_TRUE(serverNow().liveVoice().start());
        at = serverNow().liveVoice().port();
    }
    backend::Backend::shared().database();
    const QStringList before = stored();
    std::vector<IdleConnection> idle(size_t(c.count));
    for (IdleConnection& i : idle) c.open(i, at);
    const auto all = [&idle](bool IdleConnection::* flag) {
        return std::all_of(idle.begin(), idle.end(), [flag](const IdleConnection& i) { return i.*flag; });
    };
    const auto reached = [&idle] {
        return std::count_if(idle.begin(), idle.end(), [](const IdleConnection& i) { return i.reached; });
    };
    // Each gets as far as it goes, or is ended before: on a loaded machine a handshake can outlast the
    // deadline, and the server then rightly ends it first.
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(idle.begin(), idle.end(), [](const IdleConnection& i) { return i.reached || i.dropped; });
    }, 60000)) << reached() << " of " << c.count << " got as far as they go";
    ASSERT_GT(reached(), 0) << "none got as far as this case stops";

    Program& p = program(u"meanwhile"_s);
    ASSERT_TRUE(waitForState(p, RemoteLink::State::Connected));
    EXPECT_EQ(currentUid(p), QString());

    // Each is answered by its end: one the server never took up or forgot would stay open here.
    EXPECT_TRUE(waitUntil([&] { return all(&IdleConnection::dropped); }, 60000))
        << std::count_if(idle.begin(), idle.end(), [](const IdleConnection& i) { return !i.dropped; }) << " of "
        << c.count << " are still open";
    EXPECT_EQ(serverNow().waitingFrom(QHostAddress::LocalHost), 0);
    EXPECT_EQ(p.link->state(), RemoteLink::State::Connected);
    EXPECT_EQ(stored(), before);
}

INSTANTIATE_TEST_SUITE_P(Server, HalfOpen,
                         ::testing::Values(HalfOpenCase{"nothing_sent", 1000, [](IdleConnection& c, quint16 port) { openTcp(c, port); }},
                                           HalfOpenCase{"tls_but_no_upgrade", 300, openTls},
                                           HalfOpenCase{"upgraded_but_no_hello", 300, openWebSocket},
                                           HalfOpenCase{"downloads_nothing_sent", 1000,
                                                        [](IdleConnection& c, quint16 port) { openTcp(c, port); },
                                                        Listener::Downloads},
                                           HalfOpenCase{"live_voice_nothing_sent", 1000,
                                                        [](IdleConnection& c, quint16 port) { openTcp(c, port); },
                                                        Listener::LiveVoice}),
                         [](const ::testing::TestParamInfo<HalfOpenCase>& info) { return std::string(info.param.name); });

class CrowdedAddress : public Link {
protected:
    void adjust(server::ServerConfig& config) const override {
        config.helloTimeoutMs = 10 * 60 * 1000;  // here no connection ends at its deadline
        config.maxWaitingPerAddress = 3;
    }
    static int droppedOf(const std::vector<IdleConnection>& connections) {
        return int(std::count_if(connections.begin(), connections.end(), [](const IdleConnection& c) { return c.dropped; }));
    }
};

// An address may hold only so many connections that have not introduced themselves: the next ones
// are closed at once. Other addresses are served meanwhile, a connection that said hello no longer
// counts, and one that ends frees its place.
TEST_F(CrowdedAddress, HoldsOnlySoManyConnectionsThatHaveNotSaidHello) {
    const QHostAddress crowded(u"127.0.0.2"_s);
    std::vector<IdleConnection> idle(5);
    for (IdleConnection& c : idle) openTcp(c, port(), crowded);
    ASSERT_TRUE(waitUntil([&] { return droppedOf(idle) == 2; }));
    ASSERT_TRUE(waitUntil([&] { return serverNow().waitingFrom(crowded) == 3; }));

    // More programs from 127.0.0.1 than the cap, one after the other: each is served.
    for (int i = 0; i < 5; ++i) {
        Program& p = program(u"p%1"_s.arg(i));
        ASSERT_TRUE(waitForState(p, RemoteLink::State::Connected)) << i;
        EXPECT_EQ(currentUid(p), QString());
    }
    EXPECT_EQ(droppedOf(idle), 2);

    // One held connection ends: one more, and only one, takes its place.
    const auto held = std::find_if(idle.begin(), idle.end(), [](const IdleConnection& c) { return !c.dropped; });
    static_cast<QTcpSocket*>(held->socket.get())->abort();
    ASSERT_TRUE(waitUntil([&] { return serverNow().waitingFrom(crowded) == 2; }));
    std::vector<IdleConnection> more(2);
    for (IdleConnection& c : more) openTcp(c, port(), crowded);
    ASSERT_TRUE(waitUntil([&] { return droppedOf(more) == 1; }));
    EXPECT_EQ(serverNow().waitingFrom(crowded), 3);
}


// A person is offline when their last connection drops, however it drops; while another of their
// programs is connected they stay online.
TEST_F(Link, PresenceGoesOfflineWithThePersonsLastConnection) {
    Program& a = program(u"a"_s);
    Program& b = program(u"b"_s);
    const QString uidA = signUp(a, u"a@example.org"_s);
    const QString uidB = signUp(b, u"b@example.org"_s);
    const QString group = makeGroup(a, uidA);
    join(b, uidB, group);
    const QString status = u"status/"_s + uidA;
    const auto markOnline = [&](Program& p) {
        call(p, plugins::realtime_database::kChannel, u"onDisconnectSet"_s,
             QVariantMap{{u"path"_s, status}, {u"value"_s, QVariantMap{{u"state"_s, u"offline"_s}}}});
        call(p, plugins::realtime_database::kChannel, u"set"_s,
             QVariantMap{{u"path"_s, status}, {u"value"_s, QVariantMap{{u"state"_s, u"online"_s}}}});
    };
    const auto stateSeenByB = [&] {
        return call(b, plugins::realtime_database::kChannel, u"get"_s, QVariantMap{{u"path"_s, status}})
            .toMap()
            .value(u"state"_s)
            .toString();
    };
    // B may not write A's presence, whatever B claims.
    EXPECT_EQ(errorCodeOf([&] {
                  call(b, plugins::realtime_database::kChannel, u"set"_s,
                       QVariantMap{{u"path"_s, status}, {u"value"_s, QVariantMap{{u"state"_s, u"offline"_s}}}});
              }),
              u"permission-denied"_s);

    markOnline(a);
    // A second program of A, signed in with A's credential.
    Program& a2 = program(u"a2"_s);
    ASSERT_TRUE(waitForState(a2, RemoteLink::State::Connected));
    signIn(a2, u"a@example.org"_s);
    markOnline(a2);
    EXPECT_EQ(stateSeenByB(), u"online"_s);

    a.link.reset();  // its socket ends without a word, as a killed program's does
    ASSERT_TRUE(waitUntil([&] { return serverNow().connections().size() == 2; }));
    EXPECT_EQ(stateSeenByB(), u"online"_s);
    a2.link.reset();
    ASSERT_TRUE(waitUntil([&] { return serverNow().connections().size() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return stateSeenByB() == u"offline"_s; })) << stateSeenByB().toStdString();
}


// While the server stays away the window is told the latest attempt's reason, not only the first
// one (a stopping server's) for as long as it is away.
TEST_F(Link, WhileAwayEachNewReasonIsTold) {
    Program& a = program(u"a"_s);
    ASSERT_TRUE(waitForState(a, RemoteLink::State::Connected));
    QStringList told;
    QObject::connect(a.link.get(), &RemoteLink::stateChanged, a.link.get(), [&](RemoteLink::State state) {
        if (state == RemoteLink::State::Away) told.append(a.link->lastProblem());
    });
    stopServer();
    ASSERT_TRUE(waitUntil([&] { return told.size() >= 2; })) << told.join(u" | "_s).toStdString();
    EXPECT_NE(told.first(), told.last());
    EXPECT_FALSE(told.last().isEmpty());
    EXPECT_EQ(a.link->lastProblem(), told.last());
}

// The database tells a program that it is connected at the first listen and again after each
// reconnection (the App marks its user online then).
TEST_F(Link, TheDatabaseSaysItIsConnectedAgainAfterAReconnection) {
    Program& a = program(u"a"_s);
    int opened = 0;
    const engine::EventSubscription connected =
        engine::EventChannel(&a.app, QString::fromLatin1(plugins::realtime_database::kConnectedChannel))
            .listen({}, [&](const QVariant& value) { opened += value.toBool() ? 1 : 0; });
    ASSERT_TRUE(waitUntil([&] { return opened == 1; }));
    restartServer();
    ASSERT_TRUE(waitForState(a, RemoteLink::State::Connected));
    EXPECT_TRUE(waitUntil([&] { return opened == 2; })) << opened;
}


// A message to a person's topic reaches each program they are signed in on, once, and nobody else's.
TEST_F(Link, APushReachesEachOfThePersonsPrograms) {
    Program& a = program(u"a"_s);
    Program& b = program(u"b"_s);
    Program& b2 = program(u"b2"_s);
    signUp(a, u"a@example.org"_s);
    const QString uidB = signUp(b, u"b@example.org"_s);
    signIn(b2, u"b@example.org"_s);
    const QVariantMap sent = backend::Backend::shared().messaging().send(
        u"/topics/"_s + uidB, {{u"threadId"_s, u"t1"_s}}, {{u"title"_s, u"Vornix replied"_s}, {u"body"_s, u"hi"_s}});
    ASSERT_TRUE(waitUntil([&] { return b.pushes.size() == 1 && b2.pushes.size() == 1; }));
    EXPECT_EQ(b.pushes.first().value(u"messageId"_s), sent.value(u"messageId"_s));
    EXPECT_EQ(b2.pushes.first().value(u"notification"_s).toMap().value(u"title"_s).toString(), u"Vornix replied"_s);
    // Nothing more arrives: A's program got nothing, and B's programs each got it once.
    call(a, plugins::auth::kChannel, u"currentUser"_s);
    call(b, plugins::auth::kChannel, u"currentUser"_s);
    EXPECT_TRUE(a.pushes.isEmpty());
    EXPECT_EQ(b.pushes.size(), 1);
}


// Deleting one's account (a backend function, run under the caller's own sign-in) signs every
// program of that account out, and no credential of it holds any more.
TEST_F(Link, DeletingTheAccountSignsEachOfItsProgramsOut) {
    Program& b = program(u"b"_s);
    Program& b2 = program(u"b2"_s);
    const QString uidB = signUp(b, u"b@example.org"_s);
    signIn(b2, u"b@example.org"_s);
    ASSERT_EQ(currentUid(b2), uidB);
    call(b, plugins::cloud_functions::kChannel, u"call"_s,
         QVariantMap{{u"name"_s, u"deleteAccount"_s}, {u"data"_s, QVariantMap{{u"reason"_s, u"testing"_s}}}});
    EXPECT_EQ(currentUid(b), QString());
    EXPECT_EQ(currentUid(b2), QString());
    EXPECT_FALSE(QFile::exists(b.folder + u"/server_session"_s));
    EXPECT_FALSE(QFile::exists(b2.folder + u"/server_session"_s));
}

}  // namespace
