/*
 * Tests the hand-over of links from later launches to a running instance over a local socket.
 * startInstance registers the first instance's plugin on a socket inside this test's own temporary
 * folder. launchAgain runs each later launch on a worker thread, because the test thread's event
 * loop has to keep serving that socket. Links that reach the running instance come back to the
 * test through DeepLinks::listen, and the cold-start link comes from getInitialLink. The cases
 * cover which arguments count as application links, refused oversized or malformed links, where
 * the socket goes when the data path is too long, stale socket files, and a second live
 * registration that must not take over.
 */
#include "plugin_test_fixture.h"
#include "plugins/deep_links/client/deep_links.h"
#include "plugins/deep_links/host/deep_links_plugin.h"
#include "plugins/deep_links/protocol.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <cstring>
#include <future>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using plugins::deep_links::DeepLinks;
using plugins::deep_links::DeepLinksPlugin;
using Launch = plugins::deep_links::DeepLinksPlugin::Launch;
using vornix_test::run;
using vornix_test::waitUntil;

namespace {

// A well-formed link on the application's scheme padded with 9000 characters so it goes over the
// length limit; it is used both over the socket and as a command-line argument, and both must
// refuse it.
const QString kLongLink = u"vornix://threads/t1?authorId="_s + QString(9000, u'a');

class DeepLinksTest : public vornix_test::PluginFixture {
protected:
    // Registers the plugin as the first instance with the given command line and binds it to
    // serverName. The default command line holds only the program name, so that instance has no
    // cold-start link.
    DeepLinksPlugin* startInstance(const QStringList& arguments = {u"vornix"_s}) {
        return DeepLinksPlugin::registerWithRegistrar(registrar(QString::fromLatin1(plugins::deep_links::kRegistrarName)),
                                                      arguments, serverName);
    }
    // A later launch, in its own thread: it blocks while this thread's event loop serves the socket.
    bool launchAgainWith(const QString& link) { return launchAgain({u"vornix"_s, link}) == Launch::HandedOver; }
    // The forwarding call gets a 3000 ms timeout. Calling later.get() straight away would block
    // the very thread whose event loop must answer, so the call could only end by timing out. When
    // refusal is given, it receives the running instance's one-line refusal.
    Launch launchAgain(const QStringList& arguments, QString* refusal = nullptr) {
        auto later = std::async(std::launch::async, [this, arguments, refusal] {
            return DeepLinksPlugin::forwardToRunningInstance(arguments, serverName, 3000, refusal);
        });
        // A zero wait_for only checks whether the result is ready without blocking, and waitUntil
        // keeps polling it.
        EXPECT_TRUE(waitUntil([&] { return later.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return later.get();
    }
    // The socket file lives inside this folder, which is removed when the test ends. runtime must
    // be declared before serverName, because serverName's initializer reads runtime's path.
    QTemporaryDir runtime;
    const QString serverName = runtime.filePath(u"vornix-links-test"_s);
};

// One cold-start case: the full command line and the link getInitialLink should return.
struct ColdStart {
    const char* label;
    QStringList arguments;
    QString link;  // null when none is expected
    // Makes gtest print only the label when it names or reports a case.
    friend void PrintTo(const ColdStart& c, std::ostream* os) { *os << c.label; }
};

class DeepLinksColdStart : public DeepLinksTest, public ::testing::WithParamInterface<ColdStart> {};

TEST_P(DeepLinksColdStart, InitialLinkIsTheFirstApplicationLinkAfterTheProgram) {
    startInstance(GetParam().arguments);
    const QString link = run(DeepLinks::getInitialLink());
    EXPECT_EQ(link, GetParam().link);
    // QString treats null and empty as equal, so this separate check tells "no link" apart from an
    // empty link.
    EXPECT_EQ(link.isNull(), GetParam().link.isNull());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeepLinksColdStart,
    ::testing::Values(
        ColdStart{"None", {u"vornix"_s}, QString()},
        ColdStart{"Scheme", {u"vornix"_s, u"vornix://threads/t1?authorId=u2"_s}, u"vornix://threads/t1?authorId=u2"_s},
        ColdStart{"WebHost", {u"vornix"_s, u"https://vornix.app/app/threads/t1?invitegc=true"_s},
                  u"https://vornix.app/app/threads/t1?invitegc=true"_s},
        ColdStart{"WwwWebHost", {u"vornix"_s, u"https://www.vornix.app/gc/u/abc"_s}, u"https://www.vornix.app/gc/u/abc"_s},
        ColdStart{"AfterOptionsAndOtherUrls",
                  {u"vornix"_s, u"--verbose"_s, u"file:///tmp/x"_s, u"vornix://app/search"_s, u"vornix://help"_s},
                  u"vornix://app/search"_s},
        ColdStart{"ProgramNameIsNoLink", {u"vornix://app"_s}, QString()},
        ColdStart{"PlainHttp", {u"vornix"_s, u"http://vornix.app/app"_s}, QString()},
        ColdStart{"LookalikeHost", {u"vornix"_s, u"https://vornix.app.example.com/app"_s}, QString()},
        ColdStart{"HostInPath", {u"vornix"_s, u"https://example.com/vornix.app"_s}, QString()},
        ColdStart{"OtherScheme", {u"vornix"_s, u"javascript:alert(1)"_s}, QString()}),
    [](const auto& info) { return std::string(info.param.label); });

// Two launches in a row must arrive in order. A raw client sending lines that are not acceptable
// links must then get "refused" and deliver nothing.
TEST_F(DeepLinksTest, LaterLaunchHandsItsLinkToTheRunningInstance) {
    DeepLinksPlugin* first = startInstance();
    ASSERT_TRUE(first->isListening());
    QStringList received;
    auto subscription = DeepLinks::listen([&](const QString& link) { received << link; });

    EXPECT_TRUE(launchAgainWith(u"vornix://threads/t1?authorId=u2"_s));
    EXPECT_TRUE(launchAgainWith(u"https://vornix.app/app/projects/p1"_s));
    // Delivery to listeners happens after the launch call returns, so the test waits for both
    // links.
    ASSERT_TRUE(waitUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received, QStringList({u"vornix://threads/t1?authorId=u2"_s, u"https://vornix.app/app/projects/p1"_s}));

    // The running instance checks what arrives on its socket, whoever sends it: a line that is no
    // application link, and one over the limit even when it comes whole in one write.
    const QByteArray refusedLines[] = {"file:///etc/passwd\n", kLongLink.toUtf8() + '\n'};
    // Writes straight to the socket, skipping the checks a later launch makes before it sends, so
    // that only the running instance's own checks are tested.
    for (const QByteArray& line : refusedLines) {
        SCOPED_TRACE(line.left(40).toStdString());
        // Runs the client on another thread for the same reason as launchAgain: the server's event
        // loop runs on this thread.
        auto raw = std::async(std::launch::async, [this, line]() -> QByteArray {
            QLocalSocket socket;
            socket.connectToServer(serverName);
            if (!socket.waitForConnected(3000)) return QByteArray("no connection");
            socket.write(line);
            socket.waitForBytesWritten(3000);
            QByteArray reply;
            while (!reply.contains('\n') && socket.waitForReadyRead(3000)) reply += socket.readAll();
            return reply + socket.readAll();
        });
        ASSERT_TRUE(waitUntil([&] { return raw.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        EXPECT_EQ(raw.get().trimmed(), QByteArray("refused"));
        // Runs any queued delivery before counting, so a link that was wrongly accepted would show
        // up as a third entry.
        QCoreApplication::processEvents();
        EXPECT_EQ(received.size(), 2);
    }
}

// Every later launch belongs to the running instance: it takes the link or just comes to the front,
// and no second copy starts on the same data. A link it could not open is refused with one line.
struct SecondLaunch {
    // outcome is what the later launch returns, delivered is the links the first instance must
    // pass to its listeners, raised is how many times it must come to the front, and refusalLine
    // says whether a refusal text comes back.
    const char* label;
    QStringList arguments;
    Launch outcome;
    QStringList delivered;
    int raised;
    bool refusalLine;
    friend void PrintTo(const SecondLaunch& c, std::ostream* os) { *os << c.label; }
};
class DeepLinksSecondLaunch : public DeepLinksTest, public ::testing::WithParamInterface<SecondLaunch> {};

TEST_P(DeepLinksSecondLaunch, IsHandedToTheRunningInstance) {
    DeepLinksPlugin* first = startInstance();
    ASSERT_TRUE(first->isListening());
    QStringList received;
    auto subscription = DeepLinks::listen([&](const QString& link) { received << link; });
    QString refusal;
    EXPECT_EQ(launchAgain(GetParam().arguments, &refusal), GetParam().outcome);
    // Waits until the link count and the raise count reach their targets. For refused cases both
    // targets are 0, so this passes at once and the exact checks below catch anything extra.
    EXPECT_TRUE(waitUntil([&] { return received.size() >= GetParam().delivered.size() && first->timesRaised() >= GetParam().raised; }))
        << "the first instance never got what the second handed over";
    // Runs pending events so that late, unexpected deliveries or raises are counted before the
    // exact comparison.
    QCoreApplication::processEvents();
    EXPECT_EQ(received, GetParam().delivered);
    EXPECT_EQ(first->timesRaised(), GetParam().raised);
    EXPECT_EQ(!refusal.isEmpty(), GetParam().refusalLine) << refusal.toStdString();
    // The refusal is one line of text, with no newline inside it.
    EXPECT_FALSE(refusal.contains(u'\n'));
}

// A launch with no link or only non-link arguments is still handed over and raises the first
// instance once. A link is also delivered. An oversized or malformed link gives LinkRefused, with
// no raise and with a refusal text.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeepLinksSecondLaunch,
    ::testing::Values(
        SecondLaunch{"NoArguments", {u"vornix"_s}, Launch::HandedOver, {}, 1, false},
        SecondLaunch{"NotALink", {u"vornix"_s, u"--verbose"_s, u"notes.txt"_s}, Launch::HandedOver, {}, 1, false},
        SecondLaunch{"OtherWebsite", {u"vornix"_s, u"https://example.com/"_s}, Launch::HandedOver, {}, 1, false},
        SecondLaunch{"Link", {u"vornix"_s, u"vornix://app/search"_s}, Launch::HandedOver, {u"vornix://app/search"_s}, 1, false},
        SecondLaunch{"OversizedLink", {u"vornix"_s, kLongLink}, Launch::LinkRefused, {}, 0, true},
        SecondLaunch{"MalformedLink", {u"vornix"_s, u"vornix://threads/%zz bad"_s}, Launch::LinkRefused, {}, 0, true}),
    [](const auto& info) { return std::string(info.param.label); });

// With no server listening, a launch returns StartHere. An oversized link still fills refusal, and
// linkFromArguments drops it, so the new instance will not open it at cold start.
TEST_F(DeepLinksTest, WithNobodyRunningALaunchStartsAndAnOversizedLinkIsIgnored) {
    QString refusal;
    EXPECT_EQ(launchAgain({u"vornix"_s}, &refusal), Launch::StartHere);
    EXPECT_TRUE(refusal.isEmpty());
    EXPECT_EQ(launchAgain({u"vornix"_s, kLongLink}, &refusal), Launch::StartHere);
    EXPECT_FALSE(refusal.isEmpty());
    EXPECT_TRUE(DeepLinksPlugin::linkFromArguments({u"vornix"_s, kLongLink}).isEmpty()) << "not the cold-start link either";
}

// A data folder whose path is too long for a socket: the socket gets a short name in a folder of the
// user's own under the shared base, the same whatever the session's environment says; a folder in
// that place that is not the user's own private one is never used (no socket, no link handed over).
struct SocketPlace {
    // before prepares whatever sits at the socket folder's path before the name is worked out;
    // elsewhere is a second empty folder a link can point to. usable says whether a socket name
    // should come back.
    const char* label;
    std::function<void(const QString& folder, const QString& elsewhere)> before;  // what is in the folder's place
    bool usable;
    friend void PrintTo(const SocketPlace& c, std::ostream* os) { *os << c.label; }
};
class DeepLinksSocketPlace : public DeepLinksTest, public ::testing::WithParamInterface<SocketPlace> {};

TEST_P(DeepLinksSocketPlace, IsAPrivateFolderOfTheUsersOwn) {
    QTemporaryDir shared, elsewhere;
    // The 120-character path component makes the data path too long for a Unix socket address.
    const QString dataDir = runtime.filePath(u"data/"_s + QString(120, u'd') + u"/vornix"_s);
    // The expected folder sits under the shared base, and its name carries the user's numeric id.
    const QString folder = shared.filePath(u"vornix-links-%1"_s.arg(::getuid()));
    GetParam().before(folder, elsewhere.path());
    // Saves XDG_RUNTIME_DIR so the name can be worked out both with and without it. qgetenv
    // returns null when the variable is unset, which is how the restore below knows whether to put
    // it back.
    const QByteArray keep = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    const QString withRuntime = DeepLinksPlugin::serverNameFor(dataDir, shared.path());
    qunsetenv("XDG_RUNTIME_DIR");
    const QString withoutRuntime = DeepLinksPlugin::serverNameFor(dataDir, shared.path());
    // The variable is restored only if it was set before; if it was unset, it stays unset.
    if (!keep.isNull()) qputenv("XDG_RUNTIME_DIR", keep);
    EXPECT_EQ(withRuntime, withoutRuntime) << "the socket's name follows the environment";
    if (!GetParam().usable) {
        // A place that cannot be used gives an empty name.
        EXPECT_EQ(withRuntime, QString());
        auto* plugin = DeepLinksPlugin::registerWithRegistrar(registrar(QString::fromLatin1(plugins::deep_links::kRegistrarName)),
                                                               {u"vornix"_s}, withRuntime);
        // Registering with that empty name must leave the plugin not listening.
        EXPECT_FALSE(plugin->isListening());
        // If elsewhere is still empty, no socket was created through a link planted at the
        // folder's path.
        EXPECT_TRUE(QDir(elsewhere.path()).isEmpty()) << "a socket was made through the planted folder";
        return;
    }
    ASSERT_TRUE(withRuntime.startsWith(folder + u'/')) << withRuntime.toStdString();
    // Keeps the encoded path well under the size of sun_path.
    EXPECT_LT(QFile::encodeName(withRuntime).size(), 100);
    struct stat st {};
    // lstat reports a symbolic link as itself rather than following it to its target, so a planted
    // link cannot pass as a folder.
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Only the owner may read, write or enter the folder.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    auto* plugin = DeepLinksPlugin::registerWithRegistrar(registrar(QString::fromLatin1(plugins::deep_links::kRegistrarName)),
                                                           {u"vornix"_s}, withRuntime);
    ASSERT_TRUE(plugin->isListening());
    QStringList received;
    auto subscription = DeepLinks::listen([&](const QString& link) { received << link; });
    // Forwards using the name worked out without XDG_RUNTIME_DIR, which the test has just checked
    // is the same string.
    auto later = std::async(std::launch::async, [withoutRuntime] {
        return DeepLinksPlugin::forwardToRunningInstance({u"vornix"_s, u"vornix://app/search"_s}, withoutRuntime, 3000);
    });
    ASSERT_TRUE(waitUntil([&] { return later.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(later.get(), Launch::HandedOver);
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QStringList{u"vornix://app/search"_s});
}

// A missing folder is created. A private folder the user already owns is reused. A folder open to
// others, a link to another folder, or a plain file at that path is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeepLinksSocketPlace,
    ::testing::Values(
        SocketPlace{"MadeAfresh", [](const QString&, const QString&) {}, true},
        SocketPlace{"OursAlready", [](const QString& f, const QString&) { ASSERT_EQ(::mkdir(QFile::encodeName(f).constData(), 0700), 0); }, true},
        SocketPlace{"OpenToOthers",
                    [](const QString& f, const QString&) {
                        ASSERT_EQ(::mkdir(QFile::encodeName(f).constData(), 0700), 0);
                        // mkdir's mode is reduced by the umask, but chmod is not, so this makes
                        // sure the folder really is open to others.
                        ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), 0777), 0);
                    },
                    false},
        SocketPlace{"ALinkToAnotherFolder",
                    [](const QString& f, const QString& elsewhere) { ASSERT_TRUE(QFile::link(elsewhere, f)); }, false},
        SocketPlace{"AFile", [](const QString& f, const QString&) {
                        // Opening for writing creates an empty regular file at the folder's path.
                        QFile file(f);
                        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                    }, false}),
    [](const auto& info) { return std::string(info.param.label); });

// A link handed over before anyone subscribes is held and delivered to the first listener.
TEST_F(DeepLinksTest, LinkArrivingBeforeAnybodyListensIsKept) {
    startInstance();
    EXPECT_TRUE(launchAgainWith(u"vornix://help"_s));
    QStringList received;
    auto subscription = DeepLinks::listen([&](const QString& link) { received << link; });
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QStringList{u"vornix://help"_s});
}

TEST_F(DeepLinksTest, NoRunningInstanceMeansStartNormally) {
    // With no server, forwarding reports StartHere, so launchAgainWith gives false.
    EXPECT_FALSE(launchAgainWith(u"vornix://app/search"_s));
}

TEST_F(DeepLinksTest, StaleSocketOfACrashedInstanceIsReplaced) {
    // What a crash leaves behind: a bound socket file nobody listens on.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(serverName);
    ASSERT_LT(size_t(path.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(serverName));

    // The new instance must replace the dead socket file and listen.
    DeepLinksPlugin* first = startInstance();
    EXPECT_TRUE(first->isListening());
    QStringList received;
    auto subscription = DeepLinks::listen([&](const QString& link) { received << link; });
    EXPECT_TRUE(launchAgainWith(u"vornix://app/settings/general"_s));
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received.front(), u"vornix://app/settings/general"_s);
}

TEST_F(DeepLinksTest, ALiveInstanceKeepsItsSocket) {
    DeepLinksPlugin* first = startInstance();
    QStringList received;
    auto subscription = DeepLinks::listen([&](const QString& link) { received << link; });
    ASSERT_TRUE(first->isListening());
    // A second instance in the same account (started without a link) must not take the socket over.
    engine::Engine otherEngine;
    engine::BasicPluginRegistry other(otherEngine.messenger(), nullptr);
    // The same server name is used while the first instance is alive, so registration must fail to
    // listen and leave the first instance's socket in place.
    DeepLinksPlugin* second = DeepLinksPlugin::registerWithRegistrar(other.registrarForPlugin(u"DeepLinksPlugin"_s),
                                                                     {u"vornix"_s}, serverName);
    EXPECT_FALSE(second->isListening());
    // A later launch still reaches the first instance.
    EXPECT_TRUE(launchAgainWith(u"vornix://app"_s));
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received.front(), u"vornix://app"_s);
}

}  // namespace
