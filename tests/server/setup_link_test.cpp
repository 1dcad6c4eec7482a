// The set-up bridge and the live-voice endpoint over the link: the server answers both, the
// endpoint is the server's own public one, opened only with a key given to a signed-in connection,
// and the server's Gemini key never travels to a program.
#include "server_fixture.h"

#include "backend/live/live_server.h"
#include "engine/codec.h"
#include "engine/method_channel.h"
#include "plugin_test_fixture.h"
#include "plugins/firebase_core/protocol.h"

#include <QFile>
#include <QSslConfiguration>
#include <QUrlQuery>
#include <QWebSocket>

using namespace Qt::StringLiterals;
using vornix_test::errorCodeOf;
using vornix_test::waitUntil;

namespace {

constexpr auto kServerKey = "server-only-gemini-key-7f3a";

class SetUpLink : public vornix_test::ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        // The server again, over a backend whose configuration holds a Gemini key (and whose
        // settings file sends the relay nowhere reachable).
        stopServer();
        backend::Backend::Options options;
        options.paths = backend::Backend::shared().paths();
        options.geminiApiKey = QString::fromLatin1(kServerKey);
        QFile settings(options.paths.config(u"settings.json"_s));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(R"({"gemini": {"endpoint": "https://127.0.0.1:9"}})");
        settings.close();
        options.publicStorage = std::make_shared<const backend::PublicAccess>(config(0).publicAccess(0));
        backend::Backend::install(std::make_unique<backend::Backend>(std::move(options)));
        startServer();
    }

    // Whether a WebSocket to `url` (trusting the server's certificate) opens.
    bool opens(const QString& url) {
        QWebSocket socket;
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(QSslCertificate::fromPath(certificates().certificate));
        socket.setSslConfiguration(tls);
        bool open = false, gone = false;
        QObject::connect(&socket, &QWebSocket::connected, [&] { open = true; });
        QObject::connect(&socket, &QWebSocket::disconnected, [&] { gone = true; });
        socket.open(QUrl(url));
        EXPECT_TRUE(waitUntil([&] { return open || gone; }));
        socket.abort();
        return open;
    }
    QVariant setUp(Program& p, const char* method) { return call(p, plugins::firebase_core::kChannel, QString::fromLatin1(method)); }
};

TEST_F(SetUpLink, LiveVoiceIsTheServersAndItsKeyStaysThere) {
    ASSERT_EQ(backend::Backend::shared().loadSettings().geminiApiKey, QString::fromLatin1(kServerKey))
        << "the configured key holds over the settings file";
    Program& a = program(u"a"_s);
    const QVariantMap app = setUp(a, plugins::firebase_core::kInitializeApp).toMap();
    EXPECT_EQ(app.value(u"name"_s).toString(), QString::fromLatin1(plugins::firebase_core::kDefaultAppName));
    EXPECT_FALSE(engine::StandardCodec::standard().encode(app).contains(kServerKey));

    // Nobody signed in: no endpoint that relays with the server's key.
    EXPECT_EQ(errorCodeOf([&] { setUp(a, plugins::firebase_core::kLiveEndpoint); }), u"unauthenticated"_s);

    signUp(a, u"a@example.org"_s);
    const QString url = setUp(a, plugins::firebase_core::kLiveEndpoint).toMap().value(u"url"_s).toString();
    const quint16 livePort = serverNow().liveVoice().port();
    EXPECT_TRUE(url.startsWith(u"wss://localhost:%1/"_s.arg(livePort))) << url.toStdString();
    EXPECT_FALSE(url.contains(QString::fromLatin1(kServerKey)));
    EXPECT_TRUE(opens(url));

    // Another key, or this one on a name that is not the server's, opens nothing.
    QUrl forged(url);
    QUrlQuery query(forged);
    query.removeAllQueryItems(u"key"_s);
    query.addQueryItem(u"key"_s, u"not-a-key-given-out"_s);
    forged.setQuery(query);
    EXPECT_FALSE(opens(forged.toString()));
    QUrl otherName(url);
    otherName.setHost(u"127.0.0.1"_s);
    EXPECT_FALSE(opens(otherName.toString()));

    // The key ends with the program's connection.
    a.uploads.reset();
    a.link.reset();
    ASSERT_TRUE(waitUntil([&] { return serverNow().connections().isEmpty(); }));
    EXPECT_FALSE(opens(url));
}

}  // namespace
