// Generate-content through the real channels against a loopback stand-in for the Gemini API (no
// network here): the request the client builds, the key kept out of URLs and logs, the no-key error,
// the API's error codes, and the streamed form.
#include "backend/ai/gemini_client.h"
#include "plugins/firebase_ai/client/firebase_ai.h"
#include "tests/backend/support/backend_fixture.h"
#include "tests/backend/support/fake_http_server.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>

using namespace Qt::StringLiterals;
using plugins::firebase_ai::FirebaseAI;

namespace {

// A distinctive key, so any leak into URLs, messages or logs can be found with a plain search.
const QString kKey = u"test-gemini-key-7f3a9c"_s;

class FirebaseAi : public testing_support::BackendFixture {
protected:
    // Points the client at the local test server, so no request leaves the machine.
    void configure(const QString& key) {
        auto s = backend().settings();
        s.geminiApiKey = key;
        s.geminiEndpoint = api.baseUrl();
        backend().setSettings(s);
    }
    testing_support::FakeHttpServer api;
};

// With no key, the call fails with failed-precondition and the server records no request.
TEST_F(FirebaseAi, WithoutAKeyTheCallFailsClearlyAndNothingIsSent) {
    configure({});
    try {
        testing_support::runTask(FirebaseAI(appMessenger()).generativeModel(u"gemini-3.1-flash-lite"_s).generateContent(u"Hi"_s));
        FAIL() << "answered without a key";
    } catch (const engine::PlatformException& e) {
        EXPECT_EQ(e.code, u"failed-precondition"_s);
        EXPECT_TRUE(e.message.contains(u"key"_s));
    }
    EXPECT_TRUE(api.requests.isEmpty());
}

TEST_F(FirebaseAi, TheKeyIsNeverSentOverPlainHttpBeyondThisMachine) {
    // For each of these endpoints the call must fail before sending anything, and its error
    // message must not contain the key.
    for (const QString& endpoint : {u"http://generativelanguage.example.org"_s, u"ftp://127.0.0.1"_s, u"not a url"_s}) {
        auto s = backend().settings();
        s.geminiApiKey = kKey;
        s.geminiEndpoint = endpoint;
        backend().setSettings(s);
        try {
            testing_support::runTask(FirebaseAI(appMessenger()).generativeModel(u"m"_s).generateContent(u"Hi"_s));
            ADD_FAILURE() << "sent to " << endpoint.toStdString();
        } catch (const engine::PlatformException& e) {
            EXPECT_EQ(e.code, u"failed-precondition"_s) << endpoint.toStdString();
            EXPECT_FALSE(e.message.contains(kKey));
        }
    }
}

TEST_F(FirebaseAi, RequestCarriesModelPromptAndKeyHeaderOnly) {
    configure(kKey);
    // Two text parts, which the reply must join into one text.
    api.responseBody = R"({"candidates":[{"content":{"role":"model","parts":[{"text":"Hello "},{"text":"there"}]},"finishReason":"STOP"}]})";
    QStringList logLines;
    // qInstallMessageHandler needs a plain function pointer, so the lambda cannot capture
    // anything; it reaches logLines through this static pointer instead.
    static QStringList* sink = nullptr;
    sink = &logLines;
    const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { sink->append(m); });
    const auto reply = wait(FirebaseAI(appMessenger()).generativeModel(u"gemini-3.1-flash-lite"_s).generateContent(u"Complete: how are"_s));
    // Puts back the previous handler before any assertion can leave the test early.
    qInstallMessageHandler(previous);
    ASSERT_TRUE(reply.text);
    EXPECT_EQ(*reply.text, u"Hello there"_s);
    EXPECT_EQ(reply.finishReason, u"STOP"_s);

    ASSERT_EQ(api.requests.size(), 1);
    const auto& r = api.requests[0];
    EXPECT_EQ(r.method, "POST");
    // The model name goes in the path, and the key goes only in the x-goog-api-key header.
    EXPECT_EQ(r.target, "/v1beta/models/gemini-3.1-flash-lite:generateContent");
    EXPECT_EQ(r.headers.value("x-goog-api-key"), kKey.toUtf8());
    EXPECT_FALSE(r.target.contains(kKey.toUtf8()));
    const QVariantMap body = QJsonDocument::fromJson(r.body).toVariant().toMap();
    // The prompt is sent as the first entry of contents, with role "user" and a single text part.
    const QVariantMap content = body.value(u"contents"_s).toList().value(0).toMap();
    EXPECT_EQ(content.value(u"role"_s).toString(), u"user"_s);
    EXPECT_EQ(content.value(u"parts"_s).toList().value(0).toMap().value(u"text"_s).toString(), u"Complete: how are"_s);
    for (const QString& line : logLines) EXPECT_FALSE(line.contains(kKey)) << line.toStdString();
}

TEST_F(FirebaseAi, AnAnswerWithoutTextGivesNone) {
    configure(kKey);
    // With no parts, text stays empty while the finish reason still comes through.
    api.responseBody = R"({"candidates":[{"content":{"parts":[]},"finishReason":"SAFETY"}]})";
    const auto reply = wait(FirebaseAI(appMessenger()).generativeModel(u"m"_s).generateContent(u"x"_s));
    EXPECT_FALSE(reply.text);
    EXPECT_EQ(reply.finishReason, u"SAFETY"_s);
}

// status and body are what the server sends back, and code is the error code the call must fail
// with.
struct ApiFailure {
    const char* name;
    int status;
    QByteArray body;
    const char* code;
};
class FirebaseAiFailures : public FirebaseAi, public ::testing::WithParamInterface<ApiFailure> {};

TEST_P(FirebaseAiFailures, KeepTheApiStatusAsTheCode) {
    configure(kKey);
    api.status = GetParam().status;
    api.responseBody = GetParam().body;
    EXPECT_EQ(errorOf(FirebaseAI(appMessenger()).generativeModel(u"m"_s).generateContent(u"x"_s)),
              QString::fromLatin1(GetParam().code));
}

// The body's error.status becomes a lower-case, hyphenated code. With no body, a 503 gives
// unavailable, and a 200 whose body is not JSON gives unknown.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirebaseAiFailures,
    ::testing::Values(ApiFailure{"Quota", 429, R"({"error":{"code":429,"message":"Quota","status":"RESOURCE_EXHAUSTED"}})", "resource-exhausted"},
                      ApiFailure{"BadKey", 400, R"({"error":{"code":400,"message":"API key not valid","status":"INVALID_ARGUMENT"}})", "invalid-argument"},
                      ApiFailure{"NoBody", 503, "", "unavailable"},
                      ApiFailure{"NotJson", 200, "<html>", "unknown"}),
    [](const auto& info) { return std::string(info.param.name); });

// Uses GeminiClient directly. Each event ends with a blank CRLF line, each event's text is passed
// on as one piece, and the result joins the pieces.
TEST(GeminiStream, DeliversPiecesAsServerSentEventsArrive) {
    testing_support::FakeHttpServer api;
    api.contentType = "text/event-stream";
    api.responseBody =
        "data: {\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"Aafiya! \"}]}}]}\r\n\r\n"
        "data: {\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"Welcome.\"}]},\"finishReason\":\"STOP\"}]}\r\n\r\n";
    QNetworkAccessManager network;
    backend::ai::GeminiClient client(api.baseUrl(), kKey, &network);
    auto request = backend::ai::GeminiRequest::fromPrompt(u"gemini-chat"_s, u"hello"_s);
    request.systemInstruction = u"Be brief."_s;
    QStringList pieces;
    const backend::ai::GeminiStreamed whole = testing_support::runTask(
        client.streamGenerateContent(request, [&](const QString& piece) { pieces.append(piece); }));
    EXPECT_EQ(pieces, (QStringList{u"Aafiya! "_s, u"Welcome."_s}));
    EXPECT_EQ(whole.text, u"Aafiya! Welcome."_s);
    EXPECT_EQ(whole.safetyVerdict, QString());
    ASSERT_EQ(api.requests.size(), 1);
    // Streaming uses its own method, with alt=sse in the query.
    EXPECT_EQ(api.requests[0].target, "/v1beta/models/gemini-chat:streamGenerateContent?alt=sse");
    const QVariantMap body = QJsonDocument::fromJson(api.requests[0].body).toVariant().toMap();
    EXPECT_EQ(body.value(u"systemInstruction"_s).toMap().value(u"parts"_s).toList().value(0).toMap().value(u"text"_s).toString(),
              u"Be brief."_s);
}

// The model's safety judgement while an answer streams: the piece that carries it, and every piece after
// it, are kept from the caller; the whole text and the first verdict come back.
struct VerdictCase {
    // verdict is the expected safetyVerdict, written as kind:value, or empty when there is none.
    // passedOn is the number of pieces the caller receives.
    const char* name;
    const char* events;  // server-sent events after the first, harmless piece "One. "
    const char* verdict;
    int passedOn;  // pieces the caller received
};
void PrintTo(const VerdictCase& c, std::ostream* os) { *os << c.name; }
class GeminiStreamVerdict : public ::testing::TestWithParam<VerdictCase> {};

// The first piece is harmless, so it is always passed on and always begins the whole text.
TEST_P(GeminiStreamVerdict, StopsPassingPiecesOnAtTheVerdict) {
    testing_support::FakeHttpServer api;
    api.contentType = "text/event-stream";
    api.responseBody = QByteArray("data: {\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"One. \"}]}}]}\r\n\r\n") +
                       GetParam().events;
    QNetworkAccessManager network;
    backend::ai::GeminiClient client(api.baseUrl(), kKey, &network);
    QStringList pieces;
    const backend::ai::GeminiStreamed result = testing_support::runTask(client.streamGenerateContent(
        backend::ai::GeminiRequest::fromPrompt(u"m"_s, u"q"_s), [&](const QString& piece) { pieces.append(piece); }));
    EXPECT_EQ(result.safetyVerdict, QString::fromUtf8(GetParam().verdict));
    EXPECT_EQ(pieces.size(), GetParam().passedOn);
    EXPECT_EQ(pieces.value(0), u"One. "_s);
    EXPECT_TRUE(result.text.startsWith(u"One. "_s));
}

// A MEDIUM rating with STOP is no verdict, so both pieces pass. A SAFETY finish reason, a HIGH
// rating, or a blocked prompt sets the verdict and stops pieces after the first, including the
// later "Three.".
INSTANTIATE_TEST_SUITE_P(
    Table, GeminiStreamVerdict,
    ::testing::Values(
        VerdictCase{"Harmless",
                    "data: {\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"Two.\"}]},\"finishReason\":\"STOP\","
                    "\"safetyRatings\":[{\"category\":\"HARM_CATEGORY_HARASSMENT\",\"probability\":\"MEDIUM\"}]}]}\r\n\r\n",
                    "", 2},
        VerdictCase{"StoppedForSafety",
                    "data: {\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"Two.\"}]},\"finishReason\":\"SAFETY\"}]}\r\n\r\n"
                    "data: {\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"Three.\"}]}}]}\r\n\r\n",
                    "finishReason:SAFETY", 1},
        VerdictCase{"HighRating",
                    "data: {\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"Two.\"}]},\"safetyRatings\":"
                    "[{\"category\":\"HARM_CATEGORY_DANGEROUS_CONTENT\",\"probability\":\"HIGH\"}]}]}\r\n\r\n",
                    "rating:HARM_CATEGORY_DANGEROUS_CONTENT", 1},
        VerdictCase{"BlockedPrompt", "data: {\"promptFeedback\":{\"blockReason\":\"PROHIBITED_CONTENT\"}}\r\n\r\n",
                    "blockReason:PROHIBITED_CONTENT", 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
