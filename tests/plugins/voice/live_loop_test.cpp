// The loopback live-voice endpoint and its offline loop, spoken to by a plain WebSocket client: the
// access check before the upgrade, the set-up handshake, an utterance answered with spoken sentences,
// its own voice neither answered nor taken for an interruption, and loud speech stopping it.
#include "backend/live/live_frames.h"
#include "backend/live/live_server.h"
#include "backend/live/relay_session.h"
#include "plugin_test_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtEndian>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

using namespace Qt::StringLiterals;
using backend::live::LiveServer;

namespace live_test {

// A recogniser whose answers the test chooses; it records what it heard.
struct ScriptedRecognizerState {
    bool openOk = true;
    QString text = u"hello"_s;
    int begun = 0;
    int finished = 0;
    qint64 fedBytes = 0;
};

class ScriptedRecognizer : public backend::live::Recognizer {
public:
    explicit ScriptedRecognizer(std::shared_ptr<ScriptedRecognizerState> state) : _s(std::move(state)) {}
    void open(std::function<void(bool)> done) override { done(_s->openOk); }
    void begin() override { ++_s->begun; }
    void feed(const QByteArray& pcm) override { _s->fedBytes += pcm.size(); }
    void finish(std::function<void(const QString&)> onText) override {
        ++_s->finished;
        onText(_s->text);
    }

private:
    std::shared_ptr<ScriptedRecognizerState> _s;
};

// 16-bit mono samples of a steady tone whose RMS is `level` (a square wave: RMS = amplitude).
inline QByteArray tone(double level, int bytes) {
    QByteArray pcm(bytes - bytes % 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < pcm.size() / 2; ++i)
        qToLittleEndian<qint16>(qint16((i / 8) % 2 ? level : -level), pcm.data() + 2 * i);
    return pcm;
}

inline QString audioFrame(const QByteArray& pcm) {
    const QJsonObject audio{{u"mimeType"_s, u"audio/pcm;rate=16000"_s}, {u"data"_s, QString::fromLatin1(pcm.toBase64())}};
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{u"realtimeInput"_s, QJsonObject{{u"audio"_s, audio}}}}).toJson(QJsonDocument::Compact));
}

inline QString setupFrame() {
    return QString::fromUtf8(QJsonDocument(QJsonObject{{u"setup"_s, QJsonObject{{u"model"_s, u"models/any"_s}}}})
                                 .toJson(QJsonDocument::Compact));
}

// A client that keeps every frame it receives.
struct Client {
    QWebSocket socket;
    QList<QJsonObject> frames;
    bool closed = false;
    QString closeReason;
    Client() {
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](const QString& t) { frames << QJsonDocument::fromJson(t.toUtf8()).object(); });
        QObject::connect(&socket, &QWebSocket::disconnected, [this] {
            closed = true;
            closeReason = socket.closeReason();
        });
    }
    bool open(const QString& url) {
        socket.open(QUrl(url));
        return vornix_test::waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState || closed; }) &&
               socket.state() == QAbstractSocket::ConnectedState;
    }
    int count(const QString& key) const {
        int n = 0;
        for (const QJsonObject& f : frames)
            if (f.value(u"serverContent"_s).toObject().contains(key) || f.contains(key)) ++n;
        return n;
    }
    // Streams audio in 100 ms chunks (3,200 bytes).
    void stream(const QByteArray& pcm) {
        for (qsizetype at = 0; at < pcm.size(); at += 3200) socket.sendTextMessage(audioFrame(pcm.mid(at, 3200)));
    }
};

}  // namespace live_test

namespace {

using namespace live_test;

class LiveLoop : public ::testing::Test {
protected:
    LiveLoop() : server([this] { return std::make_unique<ScriptedRecognizer>(state); }) {
        EXPECT_TRUE(server.start());
    }
    bool openAndSetUp(Client& c) {
        if (!c.open(server.endpoint())) return false;
        c.socket.sendTextMessage(setupFrame());
        return vornix_test::waitUntil([&] { return c.count(u"setupComplete"_s) == 1; });
    }
    std::shared_ptr<ScriptedRecognizerState> state = std::make_shared<ScriptedRecognizerState>();
    LiveServer server;
};

TEST_F(LiveLoop, OnlyTheRunsKeyOnTheServicePathOpensASocket) {
    const QUrl good(server.endpoint());
    EXPECT_EQ(good.host(), u"127.0.0.1"_s);
    const QString key = QUrlQuery(good).queryItemValue(u"key"_s);
    EXPECT_GE(key.size(), 40);
    QUrl noKey = good;
    noKey.setQuery(QString());
    QUrl wrongKey = good;
    wrongKey.setQuery(u"key="_s + QString(key).replace(0, 1, key.at(0) == u'A' ? u"B"_s : u"A"_s));
    QUrl wrongPath = good;
    wrongPath.setPath(u"/ws/other"_s);
    for (const QUrl& refused : {noKey, wrongKey, wrongPath}) {
        Client c;
        EXPECT_FALSE(c.open(refused.toString())) << refused.path().toStdString();
    }
    Client ok;
    EXPECT_TRUE(ok.open(good.toString()));
}

TEST_F(LiveLoop, AnUtteranceAfterHalfASecondOfSilenceIsAnsweredSentenceBySentence) {
    Client c;
    // Audio before the set-up is complete is not listened to.
    ASSERT_TRUE(c.open(server.endpoint()));
    c.stream(tone(3000, 3200));
    c.socket.sendTextMessage(setupFrame());
    ASSERT_TRUE(vornix_test::waitUntil([&] { return c.count(u"setupComplete"_s) == 1; }));
    EXPECT_TRUE(vornix_test::staysFalse([&] { return state->fedBytes != 0; }, 50)) << "audio before the set-up was heard";
    EXPECT_EQ(state->fedBytes, 0);

    c.stream(tone(3000, 9600));
    // 400 ms of silence: not yet the end of the utterance.
    c.stream(QByteArray(12800, '\0'));
    EXPECT_TRUE(vornix_test::staysFalse([&] { return state->finished != 0; }, 100)) << "400 ms of silence ended the utterance";
    EXPECT_EQ(state->finished, 0);
    c.stream(QByteArray(3200, '\0'));
    ASSERT_TRUE(vornix_test::waitUntil([&] { return c.count(u"turnComplete"_s) == 1; }, 30000));
    EXPECT_EQ(state->begun, 1);
    EXPECT_EQ(state->finished, 1);

    // Model turns of 24 kHz audio with the sentence as text, the last frame the end of the turn.
    int audioParts = 0;
    QStringList texts;
    for (const QJsonObject& f : c.frames) {
        for (const QJsonValue& part : f[u"serverContent"_s][u"modelTurn"_s][u"parts"_s].toArray()) {
            const QJsonObject inline_ = part[u"inlineData"_s].toObject();
            if (!inline_.isEmpty()) {
                EXPECT_EQ(inline_[u"mimeType"_s].toString(), u"audio/pcm;rate=24000"_s);
                const QByteArray pcm = QByteArray::fromBase64(inline_[u"data"_s].toString().toLatin1());
                EXPECT_GT(pcm.size(), 4800);
                EXPECT_EQ(pcm.size() % 2, 0);
                ++audioParts;
            }
            if (part[u"text"_s].isString()) texts << part[u"text"_s].toString();
        }
    }
    EXPECT_GE(audioParts, 1);
    EXPECT_EQ(texts.size(), audioParts);
    EXPECT_TRUE(c.frames.last()[u"serverContent"_s][u"turnComplete"_s].toBool());
}

TEST_F(LiveLoop, ItsOwnVoiceIsNotAnsweredAndLoudSpeechInterruptsIt) {
    state->text = u"tell me a story about the sea"_s;
    Client c;
    ASSERT_TRUE(openAndSetUp(c));
    c.stream(tone(3000, 6400) + QByteArray(16000, '\0'));
    ASSERT_TRUE(vornix_test::waitUntil([&] { return c.count(u"modelTurn"_s) >= 1; }, 30000));

    // The answer comes back through the microphone at RMS 1,500: not a voice while it speaks.
    c.stream(tone(1500, 6400) + QByteArray(16000, '\0'));
    EXPECT_TRUE(vornix_test::staysFalse([&] { return c.count(u"interrupted"_s) != 0 || state->begun != 1; }, 200))
        << "the answer's own echo was taken for the user's voice";
    EXPECT_EQ(c.count(u"interrupted"_s), 0);
    EXPECT_EQ(state->begun, 1);

    // The user speaks over it: the answer stops and the speech is listened to.
    c.stream(tone(4000, 3200));
    ASSERT_TRUE(vornix_test::waitUntil([&] { return c.count(u"interrupted"_s) == 1; }));
    EXPECT_EQ(state->begun, 2);
    const int turnsBefore = c.count(u"modelTurn"_s);
    EXPECT_TRUE(vornix_test::staysFalse([&] { return c.count(u"modelTurn"_s) != turnsBefore; }, 300))
        << "the interrupted answer went on";
}

TEST_F(LiveLoop, WithoutARecogniserTheSocketClosesWithTheReasonBeforeSetUp) {
    state->openOk = false;
    Client c;
    ASSERT_TRUE(c.open(server.endpoint()));
    c.socket.sendTextMessage(setupFrame());
    ASSERT_TRUE(vornix_test::waitUntil([&] { return c.closed; }));
    EXPECT_EQ(c.count(u"setupComplete"_s), 0);
    EXPECT_EQ(c.closeReason, u"Speech recognition is not available on this machine."_s);
}

// Connections that never finish their handshake ("GET /" and nothing more) are capped and dropped at
// their deadline, so a local program cannot hold the process's file handles; the run's own client
// still gets through afterwards.
TEST(LiveHandshakes, HalfOpenConnectionsAreCappedAndDroppedAtTheirDeadline) {
    auto state = std::make_shared<ScriptedRecognizerState>();
    LiveServer server([state] { return std::make_unique<ScriptedRecognizer>(state); });
    server.setHandshakeDeadline(1500);
    ASSERT_TRUE(server.start());
    std::vector<std::unique_ptr<QTcpSocket>> halfOpen;
    for (int i = 0; i < LiveServer::kMaxPendingHandshakes + 8; ++i) {
        halfOpen.push_back(std::make_unique<QTcpSocket>());
        halfOpen.back()->connectToHost(QHostAddress::LocalHost, server.port());
        halfOpen.back()->write("GET /");
    }
    auto stillOpen = [&] {
        int n = 0;
        for (const auto& s : halfOpen) n += s->state() != QAbstractSocket::UnconnectedState;
        return n;
    };
    // Those over the cap are refused at once, the others wait...
    EXPECT_TRUE(vornix_test::waitUntil([&] {
        return stillOpen() == LiveServer::kMaxPendingHandshakes && server.pendingHandshakes() == LiveServer::kMaxPendingHandshakes;
    })) << stillOpen() << " open, " << server.pendingHandshakes() << " counted";
    // ...until their deadline.
    EXPECT_TRUE(vornix_test::waitUntil([&] { return stillOpen() == 0 && server.pendingHandshakes() == 0; }))
        << stillOpen() << " open, " << server.pendingHandshakes() << " counted";
    Client c;
    EXPECT_TRUE(c.open(server.endpoint()));
}

// The handshake is answered on the server's own thread: a blocking client is answered while the UI
// thread waits for it.
TEST_F(LiveLoop, TheHandshakeIsAnsweredWhileTheUiThreadWaits) {
    const quint16 port = server.port();
    auto answer = std::async(std::launch::async, [port] {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(5000)) return QByteArray();
        socket.write("GET " + QByteArray(backend::live::kPath) + "?key=wrong HTTP/1.1\r\nHost: 127.0.0.1:" +
                     QByteArray::number(port) + "\r\n\r\n");
        return socket.waitForReadyRead(5000) ? socket.readAll() : QByteArray();
    });
    EXPECT_TRUE(answer.get().startsWith("HTTP/1.1 403")) << "no answer while this thread was busy";
}

// Only a handshake that names the server by its loopback address or "localhost" and its port is
// answered, also with the run's key: a web page whose own name was rebound to 127.0.0.1 still sends
// that name, and gets 421 as from the download server.
TEST_F(LiveLoop, HandshakesAddressedToAnotherHostAreMisdirected) {
    const quint16 port = server.port();
    const QUrl endpoint(server.endpoint());
    const QByteArray target = endpoint.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    const QByteArray p = QByteArray::number(port);
    const struct {
        QByteArray hostLines;
        QByteArray status;
    } cases[] = {
        {"Host: 127.0.0.1:" + p + "\r\n", "101"},
        {"Host: localhost:" + p + "\r\n", "101"},
        {"Host: LocalHost:" + p + "\r\n", "101"},
        {"Host: rebound.example:" + p + "\r\n", "421"},
        {"Host: rebound.example\r\n", "421"},
        {"Host: 127.0.0.1\r\n", "421"},
        {"Host: 127.0.0.1:1\r\n", "421"},
        {"Host: 127.0.0.1:" + p + "\r\nHost: rebound.example\r\n", "421"},
        {"", "421"},  // no Host header at all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hostLines.toStdString());
        auto answer = std::async(std::launch::async, [&] {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            if (!socket.waitForConnected(5000)) return QByteArray();
            socket.write("GET " + target + " HTTP/1.1\r\n" + c.hostLines +
                         "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
            QByteArray reply;
            while (!reply.contains("\r\n\r\n") && socket.waitForReadyRead(5000)) reply += socket.readAll();
            return reply;
        });
        ASSERT_TRUE(vornix_test::waitUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        const QByteArray reply = answer.get();
        EXPECT_TRUE(reply.startsWith(QByteArray("HTTP/1.1 " + c.status))) << reply.left(60).toStdString();
    }
}

// ---- The relay to the hosted service -----------------------------------------------------------------------

// The hosted service as a scripted peer: it records what arrives and the key it was opened with.
struct Upstream {
    QWebSocketServer server{u"upstream"_s, QWebSocketServer::NonSecureMode};
    QPointer<QWebSocket> socket;
    QStringList received;
    QString key;
    std::function<void(QWebSocket*, const QString&)> onText;
    Upstream() {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QWebSocketServer::newConnection, [this] {
            socket = server.nextPendingConnection();
            key = QUrlQuery(socket->requestUrl()).queryItemValue(u"key"_s, QUrl::FullyDecoded);
            QObject::connect(socket, &QWebSocket::textMessageReceived, [this](const QString& t) {
                received << t;
                if (onText) onText(socket, t);
            });
        });
    }
    QString endpoint() const { return u"http://127.0.0.1:%1"_s.arg(server.serverPort()); }
};

class LiveRelay : public LiveLoop {
protected:
    LiveRelay() {
        server.setUpstream([this] { return backend::live::RelaySession::upstreamFor(upstream.endpoint(), kKey); });
    }
    static inline const QString kKey = u"SECRET-upstream-key"_s;
    Upstream upstream;
};

TEST_F(LiveRelay, FramesPassUnchangedBothWays) {
    const QStringList answers{u"{\"setupComplete\":{}}"_s, QString::fromUtf8(backend::live::modelTurnFrame(tone(900, 480), u"Hi"_s)),
                              QString::fromUtf8(backend::live::interruptedFrame())};
    upstream.onText = [&](QWebSocket* s, const QString& t) {
        if (t.contains(u"\"setup\""_s))
            for (const QString& a : answers) s->sendTextMessage(a);
    };
    Client c;
    ASSERT_TRUE(c.open(server.endpoint()));
    const QString setup = setupFrame();
    c.socket.sendTextMessage(setup);  // before the service has even answered
    c.socket.sendTextMessage(audioFrame(tone(3000, 320)));
    ASSERT_TRUE(vornix_test::waitUntil([&] { return c.frames.size() == 3 && upstream.received.size() == 2; }));
    EXPECT_EQ(upstream.key, kKey);
    EXPECT_EQ(upstream.received, (QStringList{setup, audioFrame(tone(3000, 320))}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(c.frames.at(i), QJsonDocument::fromJson(answers.at(i).toUtf8()).object()) << i;
    EXPECT_EQ(state->begun, 0);  // the offline loop took no part
}

TEST_F(LiveRelay, ARefusalClosesTheLocalSocketWithTheReasonWithoutTheKey) {
    upstream.onText = [](QWebSocket* s, const QString&) {
        s->close(QWebSocketProtocol::CloseCodePolicyViolated, u"API key SECRET-upstream-key not valid."_s);
    };
    Client c;
    ASSERT_TRUE(c.open(server.endpoint()));
    c.socket.sendTextMessage(setupFrame());
    ASSERT_TRUE(vornix_test::waitUntil([&] { return c.closed; }));
    EXPECT_EQ(c.closeReason, u"API key [key] not valid."_s);
    EXPECT_EQ(c.socket.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    EXPECT_EQ(c.count(u"setupComplete"_s), 0);

    // No service at all (no network): closed with a reason, never the offline loop instead.
    upstream.server.close();
    Client unreachable;
    if (unreachable.open(server.endpoint())) unreachable.socket.sendTextMessage(setupFrame());
    ASSERT_TRUE(vornix_test::waitUntil([&] { return unreachable.closed; }));
    EXPECT_FALSE(unreachable.closeReason.isEmpty());
    EXPECT_FALSE(unreachable.closeReason.contains(kKey));
    EXPECT_EQ(unreachable.count(u"setupComplete"_s), 0);
}

// An upgraded socket belongs to the server's thread before its session is made there, and that thread
// may read the client's first frames in between. The hand-over is held at that point here, so what a
// loaded machine does now and then happens every time.
class LiveHandOver : public ::testing::Test {
protected:
    LiveHandOver() {
        server.setHandOverProbe([this](QWebSocket* socket) {
            // On the handshake thread; the socket already runs on this one.
            QObject::connect(socket, &QWebSocket::textMessageReceived, [this] { ++serverRead; });
            QObject::connect(socket, &QWebSocket::disconnected, [this] { ++serverClosed; });
            QObject::connect(socket, &QObject::destroyed, [this] { ++serverGone; });
            ++handedOver;
            if (!holding) return;
            std::unique_lock lock(mutex);
            letGo.wait(lock, [this] { return released; });
        });
        EXPECT_TRUE(server.start());
    }
    ~LiveHandOver() override { release(); }
    void release() {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        letGo.notify_all();
    }
    // Open, and (while holding) held between the move and the hand-over.
    bool openHeld(Client& c) {
        const int before = handedOver;
        return c.open(server.endpoint()) && vornix_test::waitUntil([&] { return handedOver == before + 1; });
    }

    std::shared_ptr<ScriptedRecognizerState> state = std::make_shared<ScriptedRecognizerState>();
    LiveServer server{[this] { return std::make_unique<ScriptedRecognizer>(state); }};
    // Declared after the server: let go before the server ends its thread.
    std::mutex mutex;
    std::condition_variable letGo;
    bool released = false;
    std::atomic<bool> holding{true};
    std::atomic<int> handedOver{0}, serverRead{0}, serverClosed{0}, serverGone{0};
};

TEST_F(LiveHandOver, FramesReadBeforeTheSessionIsMadeAreAnsweredInOrder) {
    Client c;
    ASSERT_TRUE(openHeld(c));
    c.stream(tone(3000, 3200));  // before the set-up: not listened to, even when kept
    c.socket.sendTextMessage(setupFrame());
    c.stream(tone(3000, 3200));
    ASSERT_TRUE(vornix_test::waitUntil([&] { return serverRead == 3; })) << serverRead << " frames read";
    release();
    EXPECT_TRUE(vornix_test::waitUntil([&] { return c.count(u"setupComplete"_s) == 1; }))
        << "the set-up read before the hand-over was never answered";
    EXPECT_TRUE(vornix_test::waitUntil([&] { return state->fedBytes == 3200; })) << state->fedBytes << " bytes heard";
    EXPECT_EQ(state->begun, 1);
}

TEST_F(LiveHandOver, AClientGoneBeforeTheSessionIsMadeLeavesNothingBehind) {
    Client c;
    ASSERT_TRUE(openHeld(c));
    c.socket.close();
    ASSERT_TRUE(vornix_test::waitUntil([&] { return serverClosed == 1; }));
    release();
    EXPECT_TRUE(vornix_test::waitUntil([&] { return serverGone == 1; }))
        << "a session was made for a socket that had closed; nothing would ever end it";
}

// A connection whose session has ended is gone from the session's thread. The handshake thread, busy
// meanwhile, must not touch it afterwards (a late clean-up there frees what is already freed).
TEST_F(LiveHandOver, TheHandshakeThreadLeavesAlonePastConnections) {
    holding = false;
    Client first;
    ASSERT_TRUE(openHeld(first));
    holding = true;
    Client second;
    ASSERT_TRUE(openHeld(second));  // the handshake thread waits here
    first.socket.close();
    ASSERT_TRUE(vornix_test::waitUntil([&] { return serverGone == 1; })) << "the first session did not end";
    release();
    second.socket.sendTextMessage(setupFrame());
    EXPECT_TRUE(vornix_test::waitUntil([&] { return second.count(u"setupComplete"_s) == 1; }));
    holding = false;
    Client third;
    ASSERT_TRUE(openHeld(third));
    third.socket.sendTextMessage(setupFrame());
    EXPECT_TRUE(vornix_test::waitUntil([&] { return third.count(u"setupComplete"_s) == 1; }));
}

TEST(LiveUpstream, OnlySecureOrLoopbackEndpointsCarryTheKey) {
    using backend::live::RelaySession;
    EXPECT_EQ(RelaySession::upstreamFor(u"https://api.example.test"_s, u"k"_s).toString(),
              u"wss://api.example.test/ws/google.ai.generativelanguage.v1beta.GenerativeService.BidiGenerateContent?key=k"_s);
    EXPECT_EQ(RelaySession::upstreamFor(u"http://127.0.0.1:9"_s, u"k"_s).scheme(), u"ws"_s);
    EXPECT_TRUE(RelaySession::upstreamFor(u"http://api.example.test"_s, u"k"_s).isEmpty());
    EXPECT_TRUE(RelaySession::upstreamFor(u"https://api.example.test"_s, QString()).isEmpty());
}

TEST(LiveSound, ResamplingKeepsDurationAndLevel) {
    const QByteArray in = tone(1000, 22050 * 2);  // one second
    const QByteArray out = backend::live::resample(in, 22050, 24000);
    EXPECT_EQ(out.size(), 24000 * 2);
    EXPECT_NEAR(backend::live::rms(out), 1000, 120);
    EXPECT_EQ(backend::live::resample(QByteArray(1, 'x'), 22050, 24000), QByteArray());
}

struct SentenceCase {
    QString answer;
    QStringList spoken;
};
class SpokenSentences : public ::testing::TestWithParam<SentenceCase> {};
TEST_P(SpokenSentences, CodeAndMarksAreNotSpoken) {
    EXPECT_EQ(backend::live::spokenSentences(GetParam().answer), GetParam().spoken);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, SpokenSentences,
    ::testing::Values(SentenceCase{u"Hello there. How are you? Fine!"_s, {u"Hello there."_s, u"How are you?"_s, u"Fine!"_s}},
                      SentenceCase{u"## Title\n**Bold** and [a link](http://x.test).\n"_s,
                                   {u"Title"_s, u"Bold and a link."_s}},
                      SentenceCase{u"Here:\n```csv\na,b\n1,2\n```\nDone."_s, {u"Here:"_s, u"Done."_s}},
                      SentenceCase{u"```\nonly code\n```"_s, {}}));

}  // namespace

