// Storage through the real channels: upload progress and completion, cancel, download URLs served by
// the loopback server (also after a restart, with ranges, never with a wrong token), path checks.
#include "backend/storage/storage_service.h"
#include "docstore/document_store.h"
#include "plugins/auth/client/firebase_auth.h"
#include "plugins/cloud_firestore/client/firebase_firestore.h"
#include "plugins/storage/client/firebase_storage.h"
#include "tests/backend/support/backend_fixture.h"
#include "tests/backend/support/fake_http_server.h"

#include <QDir>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QUrlQuery>

#include <functional>
#include <future>
#include <optional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using plugins::storage::FirebaseStorage;
using plugins::storage::TaskSnapshot;
using plugins::storage::TaskState;
using testing_support::httpGet;

namespace {

QByteArray pattern(qint64 size) {
    QByteArray b(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i) b[i] = char((i * 7 + i / 251) & 0xff);
    return b;
}

// One request over a plain socket with blocking calls, as a media decoder makes it: usable on any
// thread, and it gives up after five seconds. The whole answer (status line, headers, body). `host`:
// the Host header's value (the URL's own by default; an empty one sends no Host header).
QByteArray blockingGet(const QUrl& url, std::optional<QByteArray> host = std::nullopt) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(url.port()));
    if (!socket.waitForConnected(5000)) return {};
    const QByteArray hostValue = host.value_or("127.0.0.1:" + QByteArray::number(url.port()));
    const QByteArray hostLine = hostValue.isEmpty() ? QByteArray() : "Host: " + hostValue + "\r\n";
    socket.write("GET " + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) + " HTTP/1.1\r\n" + hostLine +
                 "Connection: close\r\n\r\n");
    QByteArray answer;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000)) answer += socket.readAll();
    return answer + socket.readAll();
}

// 127.0.0.1:`port`.
sockaddr_in loopback(quint16 port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Another program on the machine (a second process, as another user would run it) tries to take
// 127.0.0.1:`port` as a server does: SO_REUSEADDR, bind, listen. True when it got the port.
bool anotherProcessTakes(quint16 port) {
    const sockaddr_in address = loopback(port);
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {  // only async-signal-safe calls here
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        const bool took = fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
                          ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                          ::listen(fd, 16) == 0;
        ::_exit(took ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether this process could bind 127.0.0.1:`port` with nobody to share it with (no SO_REUSEADDR):
// not while connections of an earlier server on it are still closing.
bool plainlyBindable(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(port);
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) ::close(fd);
    return bound;
}

// Leaves a closing connection on 127.0.0.1:`port`, as a server leaves one that it closed first: the
// server's side of it waits out its TIME_WAIT there, and meanwhile nobody can plainly bind the port.
// A fetch leaves such a connection only when the server's close comes before the client's, which is
// not always so on a busy machine.
bool leaveClosingConnection(quint16 port) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    const sockaddr_in address = loopback(port);
    const auto* at = reinterpret_cast<const sockaddr*>(&address);
    const bool connected = listener >= 0 && client >= 0 &&
                           ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
                           ::bind(listener, at, sizeof address) == 0 && ::listen(listener, 1) == 0 &&
                           ::connect(client, at, sizeof address) == 0;
    const int served = connected ? ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    bool closedFirst = false;
    if (served >= 0) {
        ::close(served);  // the server's side closes first
        char byte = 0;
        closedFirst = ::read(client, &byte, 1) == 0;  // and the client sees the end of the stream
    }
    if (client >= 0) ::close(client);
    if (listener >= 0) ::close(listener);
    return closedFirst;
}

int statusOf(const QByteArray& answer) { return answer.mid(9, 3).toInt(); }
QByteArray bodyOf(const QByteArray& answer) { return answer.mid(answer.indexOf("\r\n\r\n") + 4); }

class StorageFlows : public testing_support::BackendFixture {
protected:
    void SetUp() override {
        BackendFixture::SetUp();
        signIn();
    }
    void signIn() {
        plugins::auth::FirebaseAuth auth(appMessenger());
        uid = wait(auth.signInAnonymously()).user->uid;
    }
    QString mine(const QString& rest) const { return u"users/"_s + uid + u'/' + rest; }
    FirebaseStorage storage() { return FirebaseStorage(appMessenger()); }
    QStringList leftovers() const {
        return QDir(root() + u"/data/blobs"_s).entryList({u"tmp-*"_s}, QDir::Files);
    }
    QString uid;
};

TEST_F(StorageFlows, UploadReportsGrowingProgressThenCompletes) {
    const QByteArray data = pattern(200 * 1024);
    auto task = storage().ref(mine(u"files/a.bin"_s)).putData(data, {u"application/x-test"_s, {}});
    QList<TaskSnapshot> seen;
    QObject::connect(task.get(), &plugins::storage::UploadTask::snapshotChanged, [&](const TaskSnapshot& s) { seen.append(s); });
    const TaskSnapshot last = wait(task->result());
    EXPECT_EQ(last.state, TaskState::Success);
    ASSERT_TRUE(last.metadata);
    EXPECT_EQ(last.metadata->size, data.size());
    EXPECT_EQ(last.metadata->contentType, u"application/x-test"_s);
    EXPECT_EQ(last.metadata->fullPath, mine(u"files/a.bin"_s));
    // Asking for the result again, or reading the task's snapshot, gives the same finished upload.
    const TaskSnapshot again = wait(task->result());
    ASSERT_TRUE(again.metadata && task->snapshot().metadata);
    EXPECT_EQ(again.metadata->fullPath, last.metadata->fullPath);
    EXPECT_EQ(task->snapshot().state, TaskState::Success);
    EXPECT_EQ(task->snapshot().metadata->size, data.size());
    ASSERT_GE(seen.size(), 3) << "the upload reported its way, not just its end";
    for (int i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i].bytesTransferred, seen[i - 1].bytesTransferred);
    EXPECT_EQ(seen.last().bytesTransferred, data.size());
    EXPECT_EQ(seen.first().totalBytes, data.size());

    const auto fetched = httpGet(wait(storage().ref(mine(u"files/a.bin"_s)).getDownloadURL()));
    EXPECT_EQ(fetched.status, 200);
    EXPECT_EQ(fetched.body, data);
    EXPECT_EQ(fetched.headers.value("content-type"), "application/x-test");
}

TEST_F(StorageFlows, FileUploadIsServedByItsUrlAfterARestart) {
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    const QByteArray data = pattern(70 * 1024);
    file.write(data);
    file.flush();
    const QString path = mine(u"threads/t1/1700000000000_photo one.png"_s);
    wait(storage().ref(path).putFile(file.fileName(), {u"image/png"_s, {}})->result());
    const QString url = wait(storage().ref(path).getDownloadURL());
    EXPECT_TRUE(url.startsWith(u"http://127.0.0.1:"_s));
    EXPECT_EQ(wait(storage().ref(path).getDownloadURL()), url) << "the same URL every time";

    restart();
    // The storage and its server come up at their first use or with the self-check shortly after start.
    backend().storage();
    const auto afterRestart = httpGet(url);
    EXPECT_EQ(afterRestart.status, 200);
    EXPECT_EQ(afterRestart.body, data);

    // Ranges for the video player; a wrong token learns nothing.
    const auto part = httpGet(url, "bytes=10-19");
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body, data.mid(10, 10));
    EXPECT_EQ(part.headers.value("content-range"), "bytes 10-19/" + QByteArray::number(data.size()));
    EXPECT_EQ(httpGet(url, "bytes=999999-").status, 416);
    QUrl forged(url);
    QUrlQuery q(forged);
    q.removeQueryItem(u"token"_s);
    q.addQueryItem(u"token"_s, u"not-the-token"_s);
    forged.setQuery(q);
    EXPECT_EQ(httpGet(forged.toString()).status, 404);
    QUrl bare(url);
    bare.setQuery(QString());
    EXPECT_EQ(httpGet(bare.toString()).status, 404);
}

// A URL stored in a message keeps loading when the next start finds the server's port taken and the
// picture cache is empty: documents hand it to the App on the server's current port.
TEST_F(StorageFlows, AStoredUrlLoadsAfterARestartOnAnotherPort) {
    const QByteArray data = pattern(5000);
    const QString path = mine(u"threads/t1/picture.png"_s);
    wait(storage().ref(path).putData(data, {u"image/png"_s, {}})->result());
    const QString url = wait(storage().ref(path).getDownloadURL());
    const QString chat = u"users/%1/threads/t1/chats/c1"_s.arg(uid);
    backend().documentStore().commit(
        docstore::AuthContext::admin(),
        {docstore::Write::set(chat, {{u"generatedImage"_s, url},
                                     {u"files"_s, QVariantList{QVariantMap{{u"url"_s, url}, {u"name"_s, u"p.png"_s}}}},
                                     {u"text"_s, u"http://127.0.0.1:1/not/ours"_s}})});
    // Another program holds the next port wanted.
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, 0));
    options.storagePort = squatter.serverPort();
    restart();
    const quint16 now = backend().storage().server().port();
    ASSERT_NE(now, quint16(QUrl(url).port()));
    const auto doc = wait(plugins::cloud_firestore::FirebaseFirestore::instance().doc(chat).get());
    const QString stored = doc.get(u"generatedImage"_s).toString();
    EXPECT_EQ(QUrl(stored).port(), now);
    const auto fetched = httpGet(stored);
    EXPECT_EQ(fetched.status, 200);
    EXPECT_EQ(fetched.body, data);
    EXPECT_EQ(doc.get(u"files"_s).toList().value(0).toMap().value(u"url"_s).toString(), stored);
    EXPECT_EQ(doc.get(u"text"_s).toString(), u"http://127.0.0.1:1/not/ours"_s) << "only our download URLs move";
}

// The storage is not brought up at start (the first window needs none of it): a style's picture is
// the App's placeholder until then, and reading it brings the storage up, which puts the sample into
// the bucket and points the style at it.
TEST_F(StorageFlows, ReadingAStyleBringsItsSampleIntoTheBucket) {
    restart();  // a fresh start, nothing used yet
    EXPECT_FALSE(QFile::exists(root() + u"/data/storage.sqlite"_s));
    const auto first = wait(plugins::cloud_firestore::FirebaseFirestore::instance().doc(u"image styles/pop_art"_s).get());
    EXPECT_TRUE(first.get(u"image"_s).toString().startsWith(u"qrc:/images/styles/"_s));
    QString image;
    ASSERT_TRUE(spinUntil([&] {
        image = backend().documentStore().get(docstore::AuthContext::admin(), u"image styles/pop_art"_s).data.value(u"image"_s).toString();
        return image.startsWith(u"http://127.0.0.1:"_s);
    })) << image.toStdString();
    const auto picture = httpGet(image);
    EXPECT_EQ(picture.status, 200);
    EXPECT_EQ(picture.headers.value("content-type"), "image/png");
}

// The App asks for the download URLs' prefix at its start. It is answered without bringing up the
// storage (its database, its server): the port the server will take is held, and the server then
// answers on exactly that port, so the URLs it makes start with the prefix. So on a first start,
// with the port remembered from the last run (also while the last run's connections are still
// closing), and when another program has taken that port since. Once the prefix is out, a second
// process that tries to take its port (as a server does, sharing it where the system lets it)
// never gets it.
TEST_F(StorageFlows, TheDownloadPrefixIsKnownBeforeTheStorageComesUpAndNamesItsUrls) {
    const QString metadata = root() + u"/data/storage.sqlite"_s;
    quint16 lastPort = 0;
    QTcpServer squatter;
    const struct {
        const char* name;
        std::function<void()> since;  // what happened since the last run
        bool samePort;                // the prefix names the last run's port
    } starts[] = {
        {"first start", [] {}, false},
        {"the remembered port", [] {}, true},
        {"the remembered port, the last run's connections still closing",
         [&] {
             ASSERT_TRUE(leaveClosingConnection(lastPort));
             ASSERT_FALSE(plainlyBindable(lastPort)) << "no connection is closing on the port";
         },
         true},
        {"the remembered port taken", [&] { ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, lastPort)); }, false},
    };
    for (const auto& c : starts) {
        SCOPED_TRACE(c.name);
        restart();
        c.since();
        const bool hadMetadata = QFile::exists(metadata);
        const QString prefix = wait(storage().downloadURLPrefix());
        const quint16 port = quint16(QUrl(prefix).port());
        ASSERT_NE(port, 0) << prefix.toStdString();
        EXPECT_EQ(prefix, u"http://127.0.0.1:%1/v0/b/%2/o/"_s.arg(port).arg(QString::fromLatin1(QUrl::toPercentEncoding(backend().settings().firebase.storageBucket))));
        EXPECT_EQ(port == lastPort, c.samePort) << port << " now, " << lastPort << " in the last run";
        // Nothing came up (no metadata file made), and the port is ours alone.
        EXPECT_EQ(QFile::exists(metadata), hadMetadata);
        EXPECT_FALSE(anotherProcessTakes(port)) << "another program took the port the prefix names";

        // The storage comes up at its first use, its server on that port: its URLs have the prefix.
        const QString path = mine(u"threads/t1/clip.bin"_s);
        wait(storage().ref(path).putData(pattern(300))->result());
        const QString url = wait(storage().ref(path).getDownloadURL());
        EXPECT_TRUE(url.startsWith(prefix)) << url.toStdString();
        EXPECT_EQ(backend().storage().server().port(), port);
        EXPECT_EQ(wait(storage().downloadURLPrefix()), prefix);
        const auto fetched = httpGet(url);
        EXPECT_EQ(fetched.status, 200);
        EXPECT_EQ(fetched.body, pattern(300));
        lastPort = port;
    }
}

// The download server's answers to the byte ranges a player or anyone on the machine may ask for.
struct RangeCase {
    const char* name;
    QByteArray range;
    int status;
    qint64 first = 0, last = 0;  // of the 1000-byte object, for 206
};
class DownloadRanges : public StorageFlows, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(DownloadRanges, AreParsedWithoutOverflow) {
    const QByteArray data = pattern(1000);
    wait(storage().ref(mine(u"r.bin"_s)).putData(data)->result());
    const auto r = httpGet(wait(storage().ref(mine(u"r.bin"_s)).getDownloadURL()), GetParam().range);
    EXPECT_EQ(r.status, GetParam().status);
    if (GetParam().status == 206) {
        EXPECT_EQ(r.body, data.mid(GetParam().first, GetParam().last - GetParam().first + 1));
        EXPECT_EQ(r.headers.value("content-range"),
                  "bytes " + QByteArray::number(GetParam().first) + '-' + QByteArray::number(GetParam().last) + "/1000");
    } else if (GetParam().status == 200) {  // a form it does not serve: ignored, the whole object
        EXPECT_EQ(r.body, data);
        EXPECT_FALSE(r.headers.contains("content-range"));
    } else {
        EXPECT_EQ(r.headers.value("content-range"), "bytes */1000");
        EXPECT_TRUE(r.body.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadRanges,
    ::testing::Values(RangeCase{"Middle", "bytes=10-19", 206, 10, 19},
                      RangeCase{"ToTheEnd", "bytes=990-", 206, 990, 999},
                      RangeCase{"LastBytes", "bytes=-10", 206, 990, 999},
                      RangeCase{"MoreLastBytesThanTheFileHas", "bytes=-5000", 206, 0, 999},
                      RangeCase{"HugeLastByteCount", "bytes=-99999999999999999999999", 206, 0, 999},
                      RangeCase{"EndPastTheFile", "bytes=5-5000", 206, 5, 999},
                      RangeCase{"HugeEnd", "bytes=0-99999999999999999999999", 206, 0, 999},
                      RangeCase{"HugeStart", "bytes=99999999999999999999999-", 416},
                      RangeCase{"StartAtTheEnd", "bytes=1000-", 416},
                      RangeCase{"NoLastBytes", "bytes=-0", 416},
                      RangeCase{"UnitInCapitals", "Bytes=10-19", 206, 10, 19},
                      RangeCase{"Backwards", "bytes=20-10", 200},
                      RangeCase{"NotNumbers", "bytes=a-b", 200},
                      RangeCase{"NoPositions", "bytes=-", 200},
                      RangeCase{"SeveralRanges", "bytes=0-1,5-6", 200},
                      RangeCase{"OtherUnit", "items=0-9", 200}),
    [](const auto& info) { return std::string(info.param.name); });

// A media decoder opens a download URL with blocking calls on the thread that asked for it, which may
// be the UI thread: the server (and the reset page's form) answer while that thread waits.
TEST_F(StorageFlows, ObjectsAndPagesAreServedWhileTheUiThreadWaitsForThem) {
    const QByteArray data = pattern(300 * 1024);
    wait(storage().ref(mine(u"clip.mp4"_s)).putData(data, {u"video/mp4"_s, {}})->result());
    QUrlQuery code;
    code.addQueryItem(u"code"_s, u"c0de"_s);
    const struct {
        const char* name;
        QUrl url;
        QByteArray body;
    } cases[] = {
        {"object", QUrl(wait(storage().ref(mine(u"clip.mp4"_s)).getDownloadURL())), data},
        {"reset page", QUrl(backend().storage().server().pageUrl(u"/auth/reset"_s, code)), "value=\"c0de\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fetched = std::async(std::launch::async, [url = c.url] { return blockingGet(url); });
        const QByteArray answer = fetched.get();  // this thread runs no event loop meanwhile
        EXPECT_EQ(statusOf(answer), 200) << answer.left(80).toStdString();
        EXPECT_TRUE(bodyOf(answer).contains(c.body));
    }
}

// Only a request that names the server by its loopback address or "localhost" and its port is
// answered: a web page whose own name was rebound to 127.0.0.1 still sends that name, and gets 421.
TEST_F(StorageFlows, RequestsAddressedToAnotherHostAreMisdirected) {
    wait(storage().ref(mine(u"h.bin"_s)).putData("hello")->result());
    const QUrl object(wait(storage().ref(mine(u"h.bin"_s)).getDownloadURL()));
    QUrlQuery code;
    code.addQueryItem(u"code"_s, u"c0de"_s);
    const QUrl page(backend().storage().server().pageUrl(u"/auth/reset"_s, code));
    const QByteArray port = QByteArray::number(object.port());
    const struct {
        QByteArray host;
        int status;
    } cases[] = {
        {"127.0.0.1:" + port, 200},   {"localhost:" + port, 200},      {"LocalHost:" + port, 200},
        {"rebound.example:" + port, 421}, {"rebound.example", 421}, {"127.0.0.1", 421},
        {"127.0.0.1:1", 421},          {"", 421},  // no Host header at all
    };
    for (const auto& c : cases) {
        for (const QUrl& url : {object, page}) {
            SCOPED_TRACE(c.host.toStdString() + " " + url.path().toStdString());
            const QByteArray answer = blockingGet(url, c.host);
            EXPECT_EQ(statusOf(answer), c.status) << answer.left(80).toStdString();
            if (c.status == 421) {
                EXPECT_FALSE(answer.contains("hello") || answer.contains("c0de"));
            }
        }
    }
}

// A request whose lines end in a bare line feed is answered at once, not left hanging.
TEST_F(StorageFlows, ARequestWithBareLineFeedsIsAnsweredAtOnce) {
    wait(storage().ref(mine(u"lf.bin"_s)).putData("hello")->result());
    const QUrl url(wait(storage().ref(mine(u"lf.bin"_s)).getDownloadURL()));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(url.port()));
    ASSERT_TRUE(spinUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    socket.write("GET " + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) + " HTTP/1.1\nHost: 127.0.0.1:" +
                 QByteArray::number(url.port()) + "\n\n");
    QByteArray answer;
    ASSERT_TRUE(spinUntil([&] {
        answer += socket.readAll();
        return answer.contains("hello") || socket.state() == QAbstractSocket::UnconnectedState;
    }));
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.left(80).toStdString();
    EXPECT_TRUE(answer.endsWith("hello"));
}

// A content type is sent back as a header: line breaks in it are refused when it is stored, and one
// stored before is never sent as it is.
TEST_F(StorageFlows, ContentTypesCannotAddResponseHeaders) {
    EXPECT_EQ(errorOf(storage().ref(mine(u"h.html"_s)).putData("x", {u"text/html\r\nSet-Cookie: a=b"_s, {}})->result()),
              u"invalid-argument"_s);
    const QString url = backend().storage().putBytesAsAdmin(mine(u"old.html"_s), "<p>", u"text/html\r\nSet-Cookie: a=b"_s, uid);
    const auto r = httpGet(url);
    EXPECT_EQ(r.status, 200);
    EXPECT_FALSE(r.headers.contains("set-cookie"));
    EXPECT_EQ(r.headers.value("content-type"), "application/octet-stream");
}

TEST_F(StorageFlows, ReplacingAnObjectRetiresItsOldUrl) {
    const QString path = mine(u"avatar.png"_s);
    wait(storage().ref(path).putData("first")->result());
    const QString oldUrl = wait(storage().ref(path).getDownloadURL());
    wait(storage().ref(path).putData("second")->result());
    const QString newUrl = wait(storage().ref(path).getDownloadURL());
    EXPECT_NE(oldUrl, newUrl);
    EXPECT_EQ(httpGet(oldUrl).status, 404);
    EXPECT_EQ(httpGet(newUrl).body, "second");
    wait(storage().ref(path).deleteObject());
    EXPECT_EQ(httpGet(newUrl).status, 404);
    EXPECT_EQ(errorOf(storage().ref(path).getDownloadURL()), u"object-not-found"_s);
}

TEST_F(StorageFlows, CancelledUploadLeavesNothingBehind) {
    auto task = storage().ref(mine(u"big.bin"_s)).putData(pattern(4 * 1024 * 1024));
    bool cancelled = false;
    QObject::connect(task.get(), &plugins::storage::UploadTask::snapshotChanged, [&](const TaskSnapshot& s) {
        if (!cancelled && s.state == TaskState::Running && s.bytesTransferred > 0) {
            cancelled = true;
            task->cancel();
        }
    });
    EXPECT_EQ(errorOf(task->result()), u"canceled"_s);
    EXPECT_EQ(task->snapshot().state, TaskState::Canceled);
    EXPECT_LT(task->snapshot().bytesTransferred, 4 * 1024 * 1024);
    EXPECT_EQ(errorOf(storage().ref(mine(u"big.bin"_s)).getMetadata()), u"object-not-found"_s);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u", "_s).toStdString();
}

// A process killed between a blob's rename and its row's commit leaves bytes no object names: the next
// start removes them and keeps every object's bytes.
TEST_F(StorageFlows, BlobsNoObjectNamesAreSweptAtTheNextStart) {
    const QString kept = mine(u"kept.bin"_s);
    wait(storage().ref(kept).putData(pattern(3000))->result());
    const QDir blobs(root() + u"/data/blobs"_s);
    const QStringList before = blobs.entryList(QDir::Files);
    for (const QString& orphan : {u"Qz81mJd0aLkW2x7Pp4sVn6Tb9Yc3Ee5F"_s, u"orphan-of-a-replaced-object"_s}) {
        QFile f(blobs.filePath(orphan));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("bytes of a killed upload");
    }

    restart();
    EXPECT_EQ(httpGet(wait(storage().ref(kept).getDownloadURL())).body, pattern(3000));
    EXPECT_EQ(blobs.entryList(QDir::Files), before);
}

TEST_F(StorageFlows, PausedUploadWaitsUntilResumed) {
    auto task = storage().ref(mine(u"paused.bin"_s)).putData(pattern(2 * 1024 * 1024));
    bool paused = false;
    QObject::connect(task.get(), &plugins::storage::UploadTask::snapshotChanged, [&](const TaskSnapshot& s) {
        if (!paused && s.state == TaskState::Running && s.bytesTransferred > 0) {
            paused = true;
            task->pause();
        }
    });
    ASSERT_TRUE(spinUntil([&] { return task->snapshot().state == TaskState::Paused; }));
    const qint64 at = task->snapshot().bytesTransferred;
    spin(100);
    EXPECT_EQ(task->snapshot().bytesTransferred, at);
    EXPECT_FALSE(task->isFinished());
    wait(task->resume());
    EXPECT_EQ(wait(task->result()).bytesTransferred, 2 * 1024 * 1024);
}

TEST_F(StorageFlows, ListAllGivesOneLevelOfAFolder) {
    for (const QString& rest : {u"p/a.txt"_s, u"p/ctx/1_b.pdf"_s, u"p/ctx/2_c.pdf"_s, u"p/deep/x/y.bin"_s,
                                u"p.txt"_s, u"px/z.txt"_s})
        wait(storage().ref(mine(rest)).putData("x")->result());
    const auto listed = wait(storage().ref(mine(u"p"_s)).listAll());
    QStringList items, prefixes;
    for (const auto& r : listed.items) items << r.fullPath();
    for (const auto& r : listed.prefixes) prefixes << r.fullPath();
    EXPECT_EQ(items, QStringList{mine(u"p/a.txt"_s)});   // not "p.txt" nor "px/…": only what lies inside "p/"
    EXPECT_EQ(prefixes, (QStringList{mine(u"p/ctx"_s), mine(u"p/deep"_s)}));
    EXPECT_TRUE(wait(storage().ref(mine(u"nothing"_s)).listAll()).items.isEmpty());
    EXPECT_EQ(errorOf(storage().ref(u"users/someoneElse/p"_s).listAll()), u"unauthorized"_s);
}

// The stock media the backend puts into the bucket at start are read by every signed-in user (their
// download URLs), and written or deleted by nobody.
TEST_F(StorageFlows, StockMediaAreReadableButNotWritable) {
    const QString path = u"shared/stock/queen-portrait.jpg"_s;
    const QUrl url(wait(storage().ref(path).getDownloadURL()));
    EXPECT_EQ(url.host(), u"127.0.0.1"_s);
    EXPECT_EQ(errorOf(storage().ref(path).putData("x")->result()), u"unauthorized"_s);
    EXPECT_EQ(errorOf(storage().ref(path).deleteObject()), u"unauthorized"_s);
    EXPECT_EQ(errorOf(storage().ref(u"shared/stock/none.jpg"_s).getDownloadURL()), u"object-not-found"_s);
}

struct PathCase {
    const char* name;
    std::function<QString(const QString&)> path;
    const char* code;
};
class StoragePaths : public StorageFlows, public ::testing::WithParamInterface<PathCase> {};

TEST_P(StoragePaths, AreCheckedBeforeAnyByteIsWritten) {
    const QString path = GetParam().path(uid);
    // The bucket holds the backend's own objects (the styles' pictures) from its first use on.
    backend().storage();
    const QStringList before = QDir(root() + u"/data/blobs"_s).entryList(QDir::Files);
    EXPECT_EQ(errorOf(storage().ref(path).putData("x")->result()), QString::fromLatin1(GetParam().code));
    EXPECT_EQ(errorOf(storage().ref(path).getDownloadURL()), QString::fromLatin1(GetParam().code));
    EXPECT_EQ(QDir(root() + u"/data/blobs"_s).entryList(QDir::Files), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoragePaths,
    ::testing::Values(
        PathCase{"ParentSegment", [](const QString& u) -> QString { return u"users/"_s + u + u"/../../etc/passwd"_s; }, "invalid-argument"},
        PathCase{"LeadingParent", [](const QString&) -> QString { return u"../outside.bin"_s; }, "invalid-argument"},
        PathCase{"Absolute", [](const QString& u) -> QString { return u"/users/"_s + u + u"/a.png"_s; }, "invalid-argument"},
        PathCase{"EmptySegment", [](const QString& u) -> QString { return u"users/"_s + u + u"//a.png"_s; }, "invalid-argument"},
        PathCase{"TrailingSlash", [](const QString& u) -> QString { return u"users/"_s + u + u"/dir/"_s; }, "invalid-argument"},
        PathCase{"DotSegment", [](const QString& u) -> QString { return u"users/"_s + u + u"/./a.png"_s; }, "invalid-argument"},
        PathCase{"Backslash", [](const QString& u) -> QString { return u"users/"_s + u + u"/..\\a.png"_s; }, "invalid-argument"},
        PathCase{"ControlCharacter", [](const QString& u) -> QString { return u"users/"_s + u + u"/a\nb.png"_s; }, "invalid-argument"},
        PathCase{"Empty", [](const QString&) -> QString { return QString(); }, "invalid-argument"},
        PathCase{"AnotherUsersFolder", [](const QString&) -> QString { return u"users/someoneElse/avatar.png"_s; }, "unauthorized"},
        PathCase{"OutsideTheUserFolders", [](const QString&) -> QString { return u"elsewhere/a.png"_s; }, "unauthorized"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StorageFlows, TheDownloadServerListensOnLoopbackOnly) {
    wait(storage().ref(mine(u"a.bin"_s)).putData("x")->result());
    const QUrl url(wait(storage().ref(mine(u"a.bin"_s)).getDownloadURL()));
    EXPECT_EQ(url.host(), u"127.0.0.1"_s);
    QList<QHostAddress> outside;
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (!a.isLoopback() && a.protocol() == QAbstractSocket::IPv4Protocol) outside.append(a);
    if (outside.isEmpty()) GTEST_SKIP() << "this machine has no address besides loopback";
    for (const QHostAddress& a : outside) {
        QTcpSocket socket;
        socket.connectToHost(a, quint16(url.port()));
        EXPECT_FALSE(socket.waitForConnected(2000)) << "reachable at " << a.toString().toStdString();
    }
}

TEST_F(StorageFlows, SignedOutCallersAreRefused) {
    plugins::auth::FirebaseAuth auth(appMessenger());
    wait(auth.signOut());
    EXPECT_EQ(errorOf(storage().ref(mine(u"a.png"_s)).putData("x")->result()), u"unauthenticated"_s);
}

TEST_F(StorageFlows, AMissingLocalFileFailsTheUpload) {
    EXPECT_EQ(errorOf(storage().ref(mine(u"a.png"_s)).putFile(root() + u"/nope.png"_s)->result()), u"invalid-argument"_s);
}

}  // namespace
