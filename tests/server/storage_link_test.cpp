// Files over the link: a program's upload is sent in pieces (the server reads no path of the
// program's), with its progress; download URLs name the server's public address over https and are
// served there with byte ranges, to requests that name that address.
#include "server_fixture.h"

#include "backend/storage/storage_service.h"
#include "engine/method_channel.h"
#include "plugin_test_fixture.h"
#include "plugins/storage/protocol.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>

using namespace Qt::StringLiterals;
using vornix_test::run;
using vornix_test::errorCodeOf;
using vornix_test::waitUntil;

namespace {

struct Fetched {
    int status = 0;
    QByteArray body;
};

class StorageLink : public vornix_test::ServerFixture {
protected:
    // A GET of `url` trusting the server's certificate, with the extra request headers given.
    Fetched fetch(const QString& url, const QList<std::pair<QByteArray, QByteArray>>& headers = {}) {
        QNetworkRequest request{QUrl(url)};
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(QSslCertificate::fromPath(certificates().certificate));
        request.setSslConfiguration(tls);
        for (const auto& [name, value] : headers) request.setRawHeader(name, value);
        QNetworkReply* reply = _network.get(request);
        EXPECT_TRUE(waitUntil([reply] { return reply->isFinished(); }));
        Fetched f{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
        reply->deleteLater();
        return f;
    }
    QVariant storage(Program& p, const QString& method, const QVariantMap& arguments) {
        return call(p, plugins::storage::kChannel, method, arguments);
    }

    QNetworkAccessManager _network;
};

TEST_F(StorageLink, AFileGoesUpInPiecesAndComesDownFromThePublicAddress) {
    Program& a = program(u"a"_s);
    const QString uid = signUp(a, u"a@example.org"_s);
    ASSERT_FALSE(uid.isEmpty());

    // Ten pieces and a little: the progress has steps to show.
    QByteArray content;
    for (int i = 0; content.size() < 10 * server::RemoteUploads::kPieceBytes + 1000; ++i) content += QByteArray::number(i) + ',';
    const QString file = a.folder + u"/clip.bin"_s;
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
    }
    const QString path = u"users/%1/clip.bin"_s.arg(uid);
    const QString taskId =
        storage(a, u"putFile"_s, {{u"path"_s, path}, {u"filePath"_s, file}, {u"metadata"_s, QVariantMap{{u"contentType"_s, u"video/mp4"_s}}}})
            .toMap()
            .value(u"taskId"_s)
            .toString();
    ASSERT_FALSE(taskId.isEmpty());

    // The task's channel, as the App listens to it.
    const QString taskChannel = QString::fromLatin1(plugins::storage::kTaskChannelPrefix) + taskId;
    QList<QVariantMap> snapshots;
    QString error;
    bool ended = false;
    a.app.setMessageHandler(taskChannel, [&](const QByteArray& bytes, engine::BinaryMessenger::Reply reply) {
        reply({});
        if (bytes.isEmpty()) {
            ended = true;
            return;
        }
        const engine::MethodResponse r = engine::envelope::decodeResponse(engine::StandardCodec::standard(), bytes);
        if (r.kind == engine::MethodResponse::Kind::Success) snapshots.append(r.value.toMap());
        else error = r.code;
    });
    run(engine::MethodChannel(&a.app, taskChannel).invoke(u"listen"_s));
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    EXPECT_EQ(error, QString());
    ASSERT_FALSE(snapshots.isEmpty());
    EXPECT_EQ(snapshots.last().value(u"state"_s).toString(), u"success"_s);
    EXPECT_EQ(snapshots.last().value(u"totalBytes"_s).toLongLong(), content.size());
    bool sawAStep = false;
    qint64 last = -1;
    for (const QVariantMap& s : std::as_const(snapshots)) {
        const qint64 done = s.value(u"bytesTransferred"_s).toLongLong();
        EXPECT_GE(done, last);
        last = done;
        sawAStep = sawAStep || (done > 0 && done < content.size());
    }
    EXPECT_TRUE(sawAStep) << "no progress between the first byte and the last";

    // The URL names the public address over https, and is served there.
    const QString url = storage(a, u"getDownloadURL"_s, {{u"path"_s, path}}).toString();
    const QString origin = u"https://localhost:%1/"_s.arg(backend::Backend::shared().storage().server().port());
    ASSERT_TRUE(url.startsWith(origin + u"v0/b/"_s)) << url.toStdString();
    EXPECT_EQ(storage(a, u"downloadURLPrefix"_s, QVariantMap()).toString(), url.left(url.indexOf(u"/o/"_s) + 3));
    const Fetched whole = fetch(url);
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, content);
    const Fetched part = fetch(url, {{"Range", "bytes=10-19"}});
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body, content.mid(10, 10));
    // Another name for the same address is not this server's.
    EXPECT_EQ(fetch(url, {{"Host", "elsewhere.example.org"}}).status, 421);
    // A message may carry the public URL as this storage's media.
    EXPECT_TRUE(backend::Backend::shared().storage().server().objectFor(url).has_value());

    // Another person neither reads nor lists it; a stranger's program reaches nothing.
    Program& b = program(u"b"_s);
    signUp(b, u"b@example.org"_s);
    EXPECT_EQ(errorCodeOf([&] { storage(b, u"getDownloadURL"_s, {{u"path"_s, path}}); }), u"unauthorized"_s);
    EXPECT_EQ(errorCodeOf([&] { storage(b, u"listAll"_s, {{u"path"_s, QString(u"users/"_s + uid)}}); }), u"unauthorized"_s);
    Program& stranger = program(u"stranger"_s);
    EXPECT_EQ(errorCodeOf([&] { storage(stranger, u"getMetadata"_s, {{u"path"_s, path}}); }), u"unauthenticated"_s);
}

TEST_F(StorageLink, TheServerTakesNoPathAndNoBytesBeyondTheAnnouncedSize) {
    Program& a = program(u"a"_s);
    const QString uid = signUp(a, u"a@example.org"_s);
    const QString path = u"users/%1/notes.txt"_s.arg(uid);
    const QString serverFile = backend::Backend::shared().paths().data(u"docstore.sqlite"_s);

    // A path on the server's disk, named by a program that went around its own uploads.
    QString answer;
    bool answered = false;
    a.link->forward(QString::fromLatin1(plugins::storage::kChannel),
                    engine::envelope::encodeCall(engine::StandardCodec::standard(),
                                                 {u"putFile"_s, QVariantMap{{u"path"_s, path}, {u"filePath"_s, serverFile}}}),
                    [&](const QByteArray& bytes) {
                        answer = engine::envelope::decodeResponse(engine::StandardCodec::standard(), bytes).code;
                        answered = true;
                    });
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    EXPECT_EQ(answer, u"invalid-argument"_s);

    // More bytes than announced: refused, and nothing is stored.
    const QString taskId = storage(a, u"startUpload"_s, {{u"path"_s, path}, {u"totalBytes"_s, qint64(4)}})
                               .toMap()
                               .value(u"taskId"_s)
                               .toString();
    EXPECT_EQ(errorCodeOf([&] {
                  storage(a, u"uploadPiece"_s, {{u"taskId"_s, taskId}, {u"data"_s, QByteArray("too many")}});
              }),
              u"invalid-argument"_s);
    EXPECT_EQ(errorCodeOf([&] { storage(a, u"getMetadata"_s, {{u"path"_s, path}}); }), u"object-not-found"_s);
    // Someone else's task takes no piece of theirs.
    const QString other = storage(a, u"startUpload"_s, {{u"path"_s, path}, {u"totalBytes"_s, qint64(4)}})
                              .toMap()
                              .value(u"taskId"_s)
                              .toString();
    Program& b = program(u"b"_s);
    signUp(b, u"b@example.org"_s);
    EXPECT_EQ(errorCodeOf([&] { storage(b, u"uploadPiece"_s, {{u"taskId"_s, other}, {u"data"_s, QByteArray("b")}}); }),
              u"object-not-found"_s);
    storage(a, u"uploadPiece"_s, {{u"taskId"_s, other}, {u"data"_s, QByteArray("note")}});
    EXPECT_EQ(storage(a, u"getMetadata"_s, {{u"path"_s, path}}).toMap().value(u"size"_s).toLongLong(), 4);
}

}  // namespace
