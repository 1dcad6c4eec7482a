// server_bench: latency of a message written by one program and seen by another program's listener,
// through a vornix-server on loopback over TLS (a certificate made with openssl for the run), with 1
// and with 200 connected programs writing 10 messages a second in all; and the server's resident
// memory per idle connection. The server runs in a child process (this program with --serve), so its
// memory is its own. Each figure is printed beside its goal.
#include "backend/runtime/backend.h"
#include "bench/bench_main.h"
#include "docstore/field_value.h"
#include "docstore/snapshot.h"
#include "engine/abi_messenger.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "plugins/auth/protocol.h"
#include "plugins/cloud_firestore/protocol.h"
#include "server/backend_server.h"
#include "server/client/remote_link.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Count of connected programs in the second round, writer and reader included, so `measure` opens
// 198 crowd programs besides them.
constexpr int kCrowd = 200;
// Timed messages per round; each waits up to 10 s for the reader to see it, then 20 ms more, so a
// round lasts at least about 6 s.
constexpr int kSamples = 300;
constexpr int kConversationPage = 30;
// These goals are only printed beside the measured figures; nothing fails when one is missed.
constexpr double kGoalP50Ms = 10, kGoalP99Ms = 50, kGoalIdleKiB = 200;

// Pumps the event loop in slices of at most 5 ms until `done` holds, returning false once the
// deadline passes. `done` is checked before the deadline, so a condition that already holds
// returns true at once.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 60000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// Runs a QCoro task to its end on this thread by pumping the event loop, throws "no answer" after
// 60 s, rethrows whatever the task threw, and otherwise moves its value out.
template <typename T>
T await(QCoro::Task<T> task) {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    // The lambda is called at once; the coroutine writes its result or exception through the
    // pointers and sets the flag last, which is what `waitUntil` polls.
    auto runner = [](QCoro::Task<T> t, std::optional<T>* v, std::exception_ptr* e, bool* d) -> QCoro::Task<> {
        try {
            v->emplace(co_await std::move(t));
        } catch (...) {
            *e = std::current_exception();
        }
        *d = true;
    }(std::move(task), &value, &error, &done);
    if (!waitUntil([&] { return done; })) throw std::runtime_error("no answer");
    if (error) std::rethrow_exception(error);
    return std::move(*value);
}

// One client program: its own engine and messenger, linked to the server over a `RemoteLink`;
// `uid` stays empty until `measure` signs it in.
struct Program {
    engine::Engine engine;
    engine::AbiMessenger app{engine.api()};
    std::unique_ptr<server::RemoteLink> link;
    QString uid;

    // Each program keeps its session credential in its own folder, so no two programs share a
    // sign-in; the CA file is the server's own self-signed certificate.
    Program(quint16 port, const QString& ca, const QString& folder) {
        server::RemoteLink::Options o;
        o.url = QUrl(u"wss://127.0.0.1:%1"_s.arg(port));
        o.caFile = ca;
        QDir().mkpath(folder);
        o.credentialPath = folder + u"/session"_s;
        o.host = engine.messenger();
        link = std::make_unique<server::RemoteLink>(std::move(o));
        link->start();
    }
    QVariant call(const char* channel, const QString& method, const QVariant& args) {
        const QString name = QString::fromLatin1(channel);
        // The Firestore channel needs its own codec; every other channel uses the standard one.
        const engine::StandardCodec* codec = name == QLatin1StringView(plugins::cloud_firestore::kChannel)
                                                 ? &plugins::cloud_firestore::codec()
                                                 : &engine::StandardCodec::standard();
        return await(engine::MethodChannel(&app, name, codec).invoke(method, args));
    }
    // Fire-and-forget commit: the reply is ignored. `text` carries the send time on the shared
    // `clock`, which the reader's listener subtracts from its own reading of that clock, and
    // `createdAt` is a server timestamp, so the listener's order follows the server.
    void commitMessage(const QString& path, qint64 sentNs) {
        const QVariantMap w{{u"type"_s, u"set"_s},
                            {u"path"_s, path},
                            {u"data"_s, QVariantMap{{u"authorId"_s, uid}, {u"sender"_s, uid}, {u"role"_s, u"User"_s},
                                                    {u"text"_s, QString::number(sentNs)},
                                                    {u"createdAt"_s, QVariant::fromValue(docstore::FieldValue::serverTimestamp())}}}};
        engine::MethodChannel(&app, QString::fromLatin1(plugins::cloud_firestore::kChannel), &plugins::cloud_firestore::codec())
            .invokeMethod(u"commit"_s, QVariantMap{{u"writes"_s, QVariantList{w}}}, [](const engine::MethodResponse&) {});
    }
};

// Reads VmRSS from Linux's /proc, e.g. "VmRSS:   12345 kB" gives 12345; returns 0 if the file
// cannot be opened or has no such line.
qint64 rssKiB(qint64 pid) {
    QFile f(u"/proc/%1/status"_s.arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

// Child mode: a backend over `dir` behind a TLS server. The port goes to stdout as one flushed
// line, which the parent reads, and the event loop then runs until the process is terminated.
int serve(const QString& dir, const QString& cert, const QString& key) {
    backend::Backend::Options options;
    options.paths = backend::DataPaths::under(dir);
    options.paths.ensure();
    backend::Backend& b = backend::Backend::install(std::make_unique<backend::Backend>(std::move(options)));
    server::ServerConfig config;
    config.certificateFile = cert;
    config.keyFile = key;
    server::BackendServer s(config, b);
    s.start();
    std::printf("%d\n", s.port());
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// One round at a given crowd size. `round` numbers the folders, so each round signs in new
// programs with new sessions.
void measure(int crowd, quint16 port, const QString& ca, const QString& dir, qint64 serverPid) {
    static int round = 0;
    ++round;
    Program writer(port, ca, dir + u"/w%1"_s.arg(round));
    Program reader(port, ca, dir + u"/r%1"_s.arg(round));
    // Anonymous sign-in; the uid is taken from the result's `user` map.
    auto signUp = [&](Program& p, const QString& who) {
        p.uid = p.call(plugins::auth::kChannel, u"signInAnonymously"_s, {}).toMap().value(u"user"_s).toMap().value(u"uid"_s).toString();
        Q_UNUSED(who);
    };
    signUp(writer, u"w"_s);
    signUp(reader, u"r"_s);
    // The writer's group, which the reader joins with its link's code (nobody is put in a group).
    const QString group = u"users/%1/threads/g"_s.arg(writer.uid);
    // The same code goes into the group document and into the reader's `memberDetails` entry
    // below.
    const QString code = u"benchlink01"_s;
    // The writer creates the group thread with itself as its only member.
    writer.call(plugins::cloud_firestore::kChannel, u"commit"_s,
                QVariantMap{{u"writes"_s, QVariantList{QVariantMap{
                                               {u"type"_s, u"set"_s}, {u"path"_s, group},
                                               {u"data"_s, QVariantMap{{u"userId"_s, writer.uid}, {u"isGroup"_s, true},
                                                                       {u"members"_s, QVariantList{writer.uid}},
                                                                       {u"memberDetails"_s, QVariantList{QVariantMap{{u"uid"_s, writer.uid}}}},
                                                                       {u"inviteCode"_s, code}, {u"isPublic"_s, true},
                                                                       {u"permission"_s, u"public"_s},
                                                                       {u"linkDeleted"_s, false}}}}}}});
    const auto arrayUnion = [](const QVariant& v) { return QVariant::fromValue(docstore::FieldValue::arrayUnion({v})); };
    // The reader adds itself to `members` and `memberDetails` with array unions rather than
    // rewriting the group.
    reader.call(plugins::cloud_firestore::kChannel, u"commit"_s,
                QVariantMap{{u"writes"_s, QVariantList{QVariantMap{
                                               {u"type"_s, u"update"_s}, {u"path"_s, group},
                                               {u"data"_s, QVariantMap{{u"members"_s, arrayUnion(reader.uid)},
                                                                       {u"memberDetails"_s, arrayUnion(QVariantMap{
                                                                            {u"uid"_s, reader.uid}, {u"name"_s, u"R"_s},
                                                                            {u"inviteCode"_s, code}})}}}}}}});
    // The crowd: programs signed in (as guests), each writing into its own thread in turn, 10 a second in all.
    const qint64 idleBefore = rssKiB(serverPid);
    // With a crowd of 2 the loop runs no times and the round measures writer and reader alone.
    std::vector<std::unique_ptr<Program>> crowdPrograms;
    for (int i = 0; i < crowd - 2 && crowd > 2; ++i) {
        auto p = std::make_unique<Program>(port, ca, dir + u"/c%1-%2"_s.arg(round).arg(i));
        crowdPrograms.push_back(std::move(p));
    }
    // Memory is read again once every crowd program is connected but none is signed in yet, so the
    // difference is the cost of idle connections.
    waitUntil([&] {
        for (auto& p : crowdPrograms)
            if (p->link->state() != server::RemoteLink::State::Connected) return false;
        return true;
    });
    const qint64 idleAfter = rssKiB(serverPid);
    // Divided by the crowd programs' count (198 for a crowd of 200); skipped when there are none.
    if (crowd > 2)
        std::printf("server memory per idle connection: %.1f KiB (goal <= %.0f KiB)\n",
                    double(idleAfter - idleBefore) / double(crowdPrograms.size()), kGoalIdleKiB);
    // Crowd programs sign in one at a time, each call blocking until its answer.
    for (auto& p : crowdPrograms) p->uid = p->call(plugins::auth::kChannel, u"signInAnonymously"_s, {}).toMap().value(u"user"_s).toMap().value(u"uid"_s).toString();

    std::vector<double> latencies;
    QElapsedTimer clock;
    clock.start();
    // The reader acknowledges each snapshot first, then, for every added document, records now
    // minus the send time in `text`, in milliseconds. Writer and reader share this process's
    // clock, so the difference is meaningful.
    reader.app.setMessageHandler(QString::fromLatin1(plugins::cloud_firestore::kSnapshotChannel),
                                 [&](const QByteArray& bytes, engine::BinaryMessenger::Reply reply) {
                                     reply({});
                                     const auto r = engine::envelope::decodeResponse(plugins::cloud_firestore::codec(), bytes);
                                     const auto snap = r.value.toMap().value(u"snapshot"_s).value<docstore::QuerySnapshot>();
                                     for (const auto& c : snap.changes)
                                         if (c.type == docstore::DocumentChange::Type::Added)
                                             latencies.push_back(double(clock.nsecsElapsed() - c.document.data.value(u"text"_s).toString().toLongLong()) / 1e6);
                                 });
    // As an open conversation listens: its newest messages first, a page of them.
    reader.call(plugins::cloud_firestore::kChannel, u"listen"_s,
                QVariantMap{{u"id"_s, qint64(1)},
                            {u"query"_s, QVariantMap{{u"collectionPath"_s, QString(group + u"/chats"_s)},
                                                     {u"orderBy"_s, QVariantList{QVariantMap{{u"field"_s, u"createdAt"_s},
                                                                                             {u"descending"_s, true}}}},
                                                     {u"limit"_s, qint64(kConversationPage)}}}});
    // Drops anything recorded while the listener was being set up, so only timed messages count.
    latencies.clear();
    // The crowd's load: 10 writes a second in all, spread over its programs.
    QTimer load;
    // Round-robin position; it is incremented before the path is built, so crowd messages are
    // named from m1.
    int next = 0;
    QObject::connect(&load, &QTimer::timeout, [&] {
        // With no crowd the timer still fires but writes nothing.
        if (crowdPrograms.empty()) return;
        Program& p = *crowdPrograms[size_t(next++ % int(crowdPrograms.size()))];
        p.commitMessage(u"users/%1/threads/own/chats/m%2"_s.arg(p.uid).arg(next), clock.nsecsElapsed());
    });
    // A 100 ms interval gives 10 writes a second in all, however many crowd programs share them.
    load.start(100);
    for (int i = 0; i < kSamples; ++i) {
        const size_t had = latencies.size();
        // Zero-padded names, m0000 to m0299, keep every sample a distinct document.
        writer.commitMessage(group + u"/chats/m%1"_s.arg(i, 4, 10, QLatin1Char('0')), clock.nsecsElapsed());
        // If no snapshot arrives within 10 s the loop goes on and that sample is simply missing,
        // which the printed count shows.
        waitUntil([&] { return latencies.size() > had; }, 10000);
        // Spread the samples: one every 20 ms.
        QElapsedTimer gap;
        gap.start();
        waitUntil([&] { return gap.elapsed() >= 20; });
    }
    load.stop();
    // The sample count is printed because timed-out messages add no latency.
    std::printf("%d connected: p50 %.2f ms (goal <= %.0f ms), p99 %.2f ms (goal <= %.0f ms), %zu samples\n", crowd,
                bench::percentile(latencies, 0.5), kGoalP50Ms, bench::percentile(latencies, 0.99), kGoalP99Ms,
                latencies.size());
}

void makePair(const QString& dir, QString* cert, QString* key) {
    *cert = dir + u"/server.crt"_s;
    *key = dir + u"/server.key"_s;
    QProcess::execute(u"openssl"_s, {u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:prime256v1"_s,
                                     u"-nodes"_s, u"-days"_s, u"1"_s, u"-subj"_s, u"/CN=localhost"_s, u"-addext"_s,
                                     u"subjectAltName=IP:127.0.0.1"_s, u"-keyout"_s, *key, u"-out"_s, *cert});
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Child mode needs exactly three arguments after the flag: data folder, certificate and key.
    if (args.size() == 5 && args[1] == u"--serve"_s) return serve(args[2], args[3], args[4]);
    QTemporaryDir dir;
    QString cert, key;
    makePair(dir.path(), &cert, &key);
    QProcess server;
    server.setProcessChannelMode(QProcess::SeparateChannels);
    // The server is this same program in child mode; separate channels keep its stdout for the
    // port line alone.
    server.start(app.applicationFilePath(), {u"--serve"_s, dir.path() + u"/server"_s, cert, key});
    // Waits up to 30 s for the first output, which is the port line.
    if (!server.waitForReadyRead(30000)) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    const quint16 port = quint16(server.readLine().trimmed().toUInt());
    // The first round runs with just writer and reader, the second with the full crowd, both
    // against the same server process.
    measure(2, port, cert, dir.path(), server.processId());
    measure(kCrowd, port, cert, dir.path(), server.processId());
    // Terminates the child and waits up to 10 s for it to exit.
    server.terminate();
    server.waitForFinished(10000);
    return 0;
}
