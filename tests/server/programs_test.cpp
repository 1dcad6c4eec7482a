// Two real programs against a real server: `vornix-server` on 127.0.0.1 with a certificate made for
// this run, and two `vornix` processes (offscreen, each with its own home and data folders) driven
// through their own pages by scripted input, as two people would use them.
#include "server_fixture.h"

#include "docstore/snapshot.h"
#include "engine/abi_messenger.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "plugin_test_fixture.h"
#include "plugins/auth/protocol.h"
#include "plugins/cloud_firestore/protocol.h"
#include "plugins/realtime_database/protocol.h"
#include "server/client/remote_link.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <csignal>
#include <memory>

using namespace Qt::StringLiterals;
using vornix_test::waitUntil;

namespace {

constexpr auto kPassword = "Secret#12";
// How long a step may take before the test gives up on it (each program answers a command within
// its own patience; a server start takes well under this).
constexpr int kStepMs = 60000;

// A `vornix` process with folders of its own, naming the server in its settings.
class ProgramProcess {
public:
    ProgramProcess(const QString& folder, const QString& serverUrl, const QString& caFile) : _folder(folder) {
        for (const char* sub : {"home", "config/vornix", "data", "cache", "runtime"}) QDir().mkpath(folder + u'/' + QLatin1StringView(sub));
        QFile::setPermissions(folder + u"/runtime"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile settings(folder + u"/config/vornix/settings.json"_s);
        if (settings.open(QIODevice::WriteOnly))
            settings.write(u"{\"backend\": \"server\", \"server\": {\"url\": \"%1\", \"caFile\": \"%2\"}}"_s.arg(serverUrl, caFile).toUtf8());
        _env = QProcessEnvironment::systemEnvironment();
        _env.insert(u"HOME"_s, folder + u"/home"_s);
        _env.insert(u"XDG_CONFIG_HOME"_s, folder + u"/config"_s);
        _env.insert(u"XDG_DATA_HOME"_s, folder + u"/data"_s);
        _env.insert(u"XDG_CACHE_HOME"_s, folder + u"/cache"_s);
        _env.insert(u"XDG_RUNTIME_DIR"_s, folder + u"/runtime"_s);
        _env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        _env.insert(u"VORNIX_STARTUP_DIALOG"_s, u"print"_s);
        _env.insert(u"VORNIX_SCRIPTED_INPUT"_s, u"stdin"_s);
        _process.setProcessEnvironment(_env);
        _process.setStandardErrorFile(folder + u"/stderr.log"_s);
        _process.start(QStringLiteral(VORNIX_PROGRAM_EXECUTABLE), QStringList{});
    }
    ~ProgramProcess() {
        if (_process.state() == QProcess::NotRunning) return;
        _process.terminate();
        if (!_process.waitForFinished(10000)) _process.kill();
        _process.waitForFinished(5000);
    }

    // One command of the program's scripted input and its answer ("ok…", "missing…").
    QString say(const QString& command) {
        _process.write((command + u'\n').toUtf8());
        if (!waitUntil([&] { return _process.canReadLine() || _process.state() == QProcess::NotRunning; }, kStepMs))
            return u"no answer to: "_s + command;
        if (!_process.canReadLine()) return u"ended before: "_s + command;
        return QString::fromUtf8(_process.readLine()).trimmed();
    }
    // The text of an answer "ok TEXT".
    QString ask(const QString& command) {
        const QString answer = say(command);
        EXPECT_TRUE(answer.startsWith(u"ok"_s)) << command.toStdString() << ": " << answer.toStdString();
        return answer.mid(3);
    }
    // Does a command and expects it done.
    void act(const QString& command) { EXPECT_EQ(say(command), u"ok"_s) << command.toStdString(); }

    // Opens a link as the desktop does: a second start of the program with the link, which hands it
    // to this one and ends.
    void openLink(const QString& link) {
        QProcess launch;
        launch.setProcessEnvironment(_env);
        launch.start(QStringLiteral(VORNIX_PROGRAM_EXECUTABLE), {link});
        EXPECT_TRUE(launch.waitForFinished(kStepMs));
        EXPECT_EQ(launch.exitCode(), 0) << launch.readAllStandardError().toStdString();
    }
    void killHard() {
        ::kill(pid_t(_process.processId()), SIGKILL);
        _process.waitForFinished(10000);
    }
    QString log() const {
        QFile f(_folder + u"/stderr.log"_s);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Registers through the start pages: welcome, sign-up, password, language, interests.
    void registerAs(const QString& name, const QString& email) {
        act(u"click Continue"_s);
        act(u"click Sign Up"_s);
        act(u"click Get Started"_s);
        act(u"fill Enter your name\t"_s + name);
        act(u"fill Enter your email\t"_s + email);
        act(u"click Continue"_s);
        act(u"fill Enter your password\t"_s + QLatin1StringView(kPassword));
        act(u"click Continue"_s);
        act(u"wait Choose your default language"_s);
        act(u"click English"_s);
        act(u"click Continue"_s);
        act(u"click History & Kingdoms"_s);
        act(u"click Finish Setup"_s);
        act(u"wait Hello "_s + name.section(u' ', 0, 0));
    }
    // Writes in the conversation shown; the first time, agrees to the answers' terms.
    void write(const QString& text, bool firstTime = false) {
        act(u"fill Ask Anything\t"_s + text);
        act(u"key Return"_s);
        if (firstTime) act(u"click Agree"_s);
    }

private:
    QString _folder;
    QProcessEnvironment _env;
    QProcess _process;
};

class TwoPrograms : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_dir.isValid());
        _certificates = &vornix_test::TestCertificates::make(_dir.path());
        QTcpServer probe;  // a free port, kept for the server's restart
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        _port = probe.serverPort();
        probe.close();
        QFile config(_dir.path() + u"/server.json"_s);
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(u"{\"listen\": \"127.0.0.1\", \"port\": %1, \"publicUrl\": \"wss://127.0.0.1:%1\", \"heartbeatSeconds\": 1, "
                     u"\"tls\": {\"certificate\": \"%2\", \"key\": \"%3\"}}"_s
                         .arg(_port)
                         .arg(_certificates->certificate, _certificates->key)
                         .toUtf8());
        config.close();
        startServer();
    }
    void TearDown() override {
        _observer.reset();
        _programs.clear();
        stopServer();
    }

    void startServer() {
        _server = std::make_unique<QProcess>();
        _server->setProcessChannelMode(QProcess::MergedChannels);
        _server->start(QStringLiteral(VORNIX_SERVER_EXECUTABLE),
                       {u"--data"_s, _dir.path() + u"/server-data"_s, u"--config"_s, _dir.path() + u"/server.json"_s});
        QByteArray said;
        ASSERT_TRUE(waitUntil(
            [&] {
                said += _server->readAll();
                return said.contains("listening on") || _server->state() == QProcess::NotRunning;
            },
            kStepMs));
        ASSERT_TRUE(said.contains("listening on")) << said.toStdString();
    }
    void stopServer() {
        if (!_server) return;
        _server->terminate();
        EXPECT_TRUE(_server->waitForFinished(kStepMs));
        _server.reset();
    }

    ProgramProcess& program(const QString& name) {
        auto p = std::make_unique<ProgramProcess>(_dir.path() + u"/program-"_s + name, serverUrl(), _certificates->certificate);
        _programs.push_back(std::move(p));
        return *_programs.back();
    }
    QString serverUrl() const { return u"wss://127.0.0.1:%1"_s.arg(_port); }

    // A program of A's in this process, speaking the bridges' protocols as the App does: it reads
    // what A may read (the group's members, their presence).
    struct Observer {
        engine::Engine engine;
        engine::AbiMessenger app{engine.api()};
        std::unique_ptr<server::RemoteLink> link;
        QVariant call(const char* channel, const QString& method, const QVariantMap& arguments) {
            const QString name = QString::fromLatin1(channel);
            const engine::StandardCodec* codec = name == QLatin1StringView(plugins::cloud_firestore::kChannel)
                                                     ? &plugins::cloud_firestore::codec()
                                                     : &engine::StandardCodec::standard();
            return vornix_test::run(engine::MethodChannel(&app, name, codec).invoke(method, arguments));
        }
    };
    Observer& observeAs(const QString& email) {
        _observer = std::make_unique<Observer>();
        server::RemoteLink::Options options;
        options.url = QUrl(serverUrl());
        options.caFile = _certificates->certificate;
        options.credentialPath = _dir.path() + u"/observer_session"_s;
        options.host = _observer->engine.messenger();
        options.schedule = [](int, std::function<void()> then) { QTimer::singleShot(0, std::move(then)); };
        options.heartbeatMs = 0;
        _observer->link = std::make_unique<server::RemoteLink>(std::move(options));
        _observer->link->start();
        _observer->call(plugins::auth::kChannel, u"signInWithEmailAndPassword"_s,
                        QVariantMap{{u"email"_s, email}, {u"password"_s, QString::fromLatin1(kPassword)}});
        return *_observer;
    }
    QString stateOf(const QString& uid) {
        return _observer->call(plugins::realtime_database::kChannel, u"get"_s, QVariantMap{{u"path"_s, QString(u"status/"_s + uid)}})
            .toMap()
            .value(u"state"_s)
            .toString();
    }

    QTemporaryDir _dir;
    const vornix_test::TestCertificates* _certificates = nullptr;
    quint16 _port = 0;
    std::unique_ptr<QProcess> _server;
    std::vector<std::unique_ptr<ProgramProcess>> _programs;
    std::unique_ptr<Observer> _observer;
};

TEST_F(TwoPrograms, ShareAGroupLiveAcrossAServerRestartAndAKilledProgram) {
    ProgramProcess& a = program(u"a"_s);
    a.registerAs(u"Ada Owusu"_s, u"ada@example.org"_s);
    // A makes a group and copies its link.
    a.act(u"click New Group Chat / New Private Chat"_s);
    a.act(u"click New Group Chat"_s);
    a.act(u"click Start Group Chat"_s);
    a.act(u"click Copy Link"_s);
    const QString groupLink = a.ask(u"clipboard"_s);
    ASSERT_TRUE(groupLink.startsWith(u"https://"_s)) << groupLink.toStdString();
    a.write(u"Hello from Ada"_s, true);

    ProgramProcess& b = program(u"b"_s);
    b.registerAs(u"Kwame Boateng"_s, u"kwame@example.org"_s);
    b.openLink(groupLink);
    // B has joined: A's message is there, drawn as A's.
    b.act(u"wait Hello from Ada"_s);
    EXPECT_EQ(b.ask(u"near Hello from Ada\tChatBubble\tauthor"_s), u"Ada Owusu"_s);

    // Each sees the other's message live, drawn as that person's; one's own carries no name.
    b.write(u"Hi Ada, Kwame here"_s, true);
    a.act(u"wait Hi Ada, Kwame here"_s);
    EXPECT_EQ(a.ask(u"near Hi Ada, Kwame here\tChatBubble\tauthor"_s), u"Kwame Boateng"_s);
    EXPECT_EQ(b.ask(u"near Hi Ada, Kwame here\tChatBubble\tauthor"_s), QString());
    a.write(u"Welcome, Kwame"_s);
    b.act(u"wait Welcome, Kwame"_s);
    EXPECT_EQ(b.ask(u"near Welcome, Kwame\tChatBubble\tauthor"_s), u"Ada Owusu"_s);

    // A push reaches A's program from B's question: A, elsewhere, is told that the group's answer came.
    a.act(u"click #back"_s);
    a.act(u"wait Hello Ada"_s);
    b.write(u"What should we cook tonight?"_s);
    a.act(u"wait Vornix replied"_s);
    a.act(u"click Vornix replied"_s);
    a.act(u"wait What should we cook tonight?"_s);

    // A's shared conversation opens read-only for B.
    a.act(u"click #back"_s);
    a.act(u"wait Hello Ada"_s);
    a.write(u"Plan a week in Accra"_s);
    a.act(u"wait Vornix's response"_s);
    QString shared;
    for (int attempt = 0; attempt < 3 && shared.isEmpty(); ++attempt) {
        a.act(u"click #share"_s);
        if (a.say(u"wait Copy link to chat"_s) != u"ok"_s) continue;
        a.act(u"click Copy link to chat"_s);
        shared = a.ask(u"clipboard"_s);
    }
    ASSERT_TRUE(shared.startsWith(u"https://"_s)) << shared.toStdString();
    b.openLink(shared);
    b.act(u"wait Read-Only View"_s);
    b.act(u"wait Plan a week in Accra"_s);

    // Presence as A reads it.
    const QUrlQuery groupQuery(QUrl(groupLink).query());
    const QString uidA = groupQuery.queryItemValue(u"authorId"_s);
    const QString groupId = QUrl(groupLink).path().section(u'/', -1);
    Observer& observer = observeAs(u"ada@example.org"_s);
    const QVariant group = observer.call(plugins::cloud_firestore::kChannel, u"get"_s,
                                         QVariantMap{{u"path"_s, u"users/%1/threads/%2"_s.arg(uidA, groupId)}});
    QString uidB;
    for (const QVariant& member : group.value<docstore::DocumentSnapshot>().data.value(u"members"_s).toList())
        if (member.toString() != uidA) uidB = member.toString();
    ASSERT_FALSE(uidB.isEmpty());
    EXPECT_EQ(stateOf(uidB), u"online"_s);

    // The server restarts: both programs say they are away, then come back with their listeners
    // whole (B shows A's next message once, and nothing twice) and mark themselves online again.
    b.openLink(groupLink);
    b.act(u"wait Welcome, Kwame"_s);
    a.openLink(groupLink);
    a.act(u"wait Welcome, Kwame"_s);
    _observer.reset();
    stopServer();
    for (ProgramProcess* p : {&a, &b})
        EXPECT_TRUE(waitUntil([&] { return p->ask(u"status"_s).contains(u"cannot be reached"_s); }, kStepMs));
    startServer();
    for (ProgramProcess* p : {&a, &b}) EXPECT_TRUE(waitUntil([&] { return p->ask(u"status"_s).isEmpty(); }, kStepMs));
    a.write(u"After the restart"_s);
    b.act(u"wait After the restart"_s);
    for (const QString& text : {u"Hello from Ada"_s, u"Hi Ada, Kwame here"_s, u"Welcome, Kwame"_s, u"After the restart"_s})
        EXPECT_EQ(b.ask(u"count "_s + text), u"1"_s) << text.toStdString();
    observeAs(u"ada@example.org"_s);
    EXPECT_TRUE(waitUntil([&] { return stateOf(uidB) == u"online"_s; }, kStepMs)) << stateOf(uidB).toStdString();

    // B is killed: A reads B offline once the server has seen B's connection end.
    b.killHard();
    EXPECT_TRUE(waitUntil([&] { return stateOf(uidB) == u"offline"_s; }, kStepMs)) << stateOf(uidB).toStdString();
    EXPECT_EQ(stateOf(uidA), u"online"_s);
}

}  // namespace
