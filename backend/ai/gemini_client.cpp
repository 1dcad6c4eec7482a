/*
 * Talks to the Gemini REST API. A GeminiRequest is built turn by turn and serialised by body();
 * GeminiClient checks the key and endpoint, posts the body with a request from requestFor, and
 * turns the JSON answer into a GeminiResponse through parseResponse. The streamed call runs each
 * server-sent event through the same parseResponse and joins the pieces into a GeminiStreamed. A
 * failed reply becomes a ServiceError: its code comes from the API's status, or from the HTTP code
 * when there is no status. The client keeps no state between calls beyond its endpoint, key,
 * network manager and timeout.
 */
#include "backend/ai/gemini_client.h"

#include "backend/common/service_error.h"

#include <QCoroNetworkReply>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace backend::ai {
namespace {

// Uses the API's status when there is one, else the HTTP code: "RESOURCE_EXHAUSTED" gives
// "resource-exhausted"; with no status, 503 gives "unavailable" and 418 gives "unknown".
QString statusCode(const QString& status, int http) {
    if (!status.isEmpty()) return status.toLower().replace(u'_', u'-');
    switch (http) {
    case 400: return u"invalid-argument"_s;
    case 401: return u"unauthenticated"_s;
    case 403: return u"permission-denied"_s;
    case 404: return u"not-found"_s;
    case 429: return u"resource-exhausted"_s;
    default: return http >= 500 ? u"unavailable"_s : u"unknown"_s;
    }
}

// The API's error body, or the transport's failure, as a ServiceError.
ServiceError errorOf(QNetworkReply* reply, const QByteArray& body) {
    // An absent status attribute reads as 0.
    const int http = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A body that is not JSON, or has no "error" object, gives an empty object, so message and
    // status read as empty. QNetworkReply's errors numbered below ContentAccessDenied are the
    // connection and proxy failures, so those count as unreachable whatever body came.
    const QJsonObject err = QJsonDocument::fromJson(body).object().value(u"error"_s).toObject();
    // No status, or the connection broke while the answer came: the service could not be reached.
    if (http == 0 || (reply->error() > QNetworkReply::NoError && reply->error() < QNetworkReply::ContentAccessDenied))
        return ServiceError(u"unavailable"_s, u"The Gemini API cannot be reached: "_s + reply->errorString());
    // The API's message is cut to 500 characters; an empty one is replaced by a text naming the
    // HTTP code.
    const QString message = err.value(u"message"_s).toString();
    return ServiceError(statusCode(err.value(u"status"_s).toString(), http),
                        message.isEmpty() ? u"The Gemini API answered HTTP %1."_s.arg(http) : message.left(500));
}

// Finish reasons that say the model stopped because of what it was writing.
bool isSafetyFinish(const QString& finishReason) {
    // Built once, on the first call.
    static const QStringList reasons{u"SAFETY"_s, u"PROHIBITED_CONTENT"_s, u"BLOCKLIST"_s, u"SPII"_s,
                                     u"IMAGE_SAFETY"_s, u"IMAGE_PROHIBITED_CONTENT"_s};
    // The match is exact and case-sensitive; an empty finish reason matches none.
    return reasons.contains(finishReason);
}

// The first rating of HIGH probability (or one the API marks as blocking), as "rating:<category>".
QString highRating(const QVariantList& ratings) {
    // Ratings are looked at in order and the first that qualifies wins; an empty list gives an
    // empty text.
    for (const QVariant& r : ratings) {
        const QVariantMap rating = r.toMap();
        if (rating.value(u"probability"_s).toString() == u"HIGH"_s || rating.value(u"blocked"_s).toBool())
            return u"rating:"_s + rating.value(u"category"_s).toString();
    }
    return {};
}

}  // namespace

// The request holds one user turn with only the prompt.
GeminiRequest GeminiRequest::fromPrompt(const QString& model, const QString& prompt) {
    GeminiRequest r;
    r.model = model;
    r.addTurn(u"user"_s, prompt);
    return r;
}

void GeminiRequest::addTurn(const QString& role, const QString& text) { addTurn(role, text, {}); }

// The text part always comes first, so every turn has at least one part, even when the text is
// empty.
void GeminiRequest::addTurn(const QString& role, const QString& text, const QVariantList& moreParts) {
    QVariantList parts{QVariantMap{{u"text"_s, text}}};
    parts.append(moreParts);
    contents.append(QVariantMap{{u"role"_s, role}, {u"parts"_s, parts}});
}

QVariantMap GeminiRequest::inlinePart(const QString& mimeType, const QByteArray& bytes) {
    // The bytes go as base64 text; Latin-1 is enough because base64 is ASCII.
    return {{u"inline_data"_s,
             QVariantMap{{u"mime_type"_s, mimeType}, {u"data"_s, QString::fromLatin1(bytes.toBase64())}}}};
}

QByteArray GeminiRequest::body() const {
    // contents is always sent; systemInstruction and generationConfig are sent only when
    // non-empty, so the API's defaults apply otherwise.
    QJsonObject root{{u"contents"_s, QJsonArray::fromVariantList(contents)}};
    if (!systemInstruction.isEmpty())
        root.insert(u"systemInstruction"_s,
                    QJsonObject{{u"parts"_s, QJsonArray{QJsonObject{{u"text"_s, systemInstruction}}}}});
    if (!generationConfig.isEmpty()) root.insert(u"generationConfig"_s, QJsonObject::fromVariantMap(generationConfig));
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// Trailing slashes are stripped so that appending "/v1beta/..." never gives a double slash.
GeminiClient::GeminiClient(QString endpoint, QString apiKey, QNetworkAccessManager* network, int timeoutMs)
    : _endpoint(std::move(endpoint)), _apiKey(std::move(apiKey)), _network(network), _timeoutMs(timeoutMs) {
    while (_endpoint.endsWith(u'/')) _endpoint.chop(1);
}

void GeminiClient::requireKey() const {
    // This check runs before any request goes out, so a call without a key, or with a plain-http
    // endpoint on another host, throws without touching the network.
    if (_apiKey.isEmpty())
        throw ServiceError(u"failed-precondition"_s,
                           u"The Gemini API is not configured: add a Gemini API key to the deployment settings."_s);
    // The key travels in a header: never over plain HTTP beyond this machine.
    const QUrl endpoint(_endpoint);
    // A loopback IP and the name localhost both count as this machine; http is accepted only for
    // them, while https is accepted for any host.
    const bool loopback = QHostAddress(endpoint.host()).isLoopback() || endpoint.host() == u"localhost"_s;
    if (!endpoint.isValid() || endpoint.host().isEmpty() ||
        !(endpoint.scheme() == u"https"_s || (endpoint.scheme() == u"http"_s && loopback)))
        throw ServiceError(u"failed-precondition"_s,
                           u"The Gemini endpoint in the deployment settings must be an https address."_s);
}

QNetworkRequest GeminiClient::requestFor(const QString& model, bool stream) const {
    // The model is percent-encoded, so a slash or colon in it cannot change the path or the method
    // suffix; a streamed call for model "m" ends in
    // "/v1beta/models/m:streamGenerateContent?alt=sse".
    QUrl url(_endpoint + u"/v1beta/models/"_s + QString::fromLatin1(QUrl::toPercentEncoding(model)) +
             (stream ? u":streamGenerateContent"_s : u":generateContent"_s));
    // alt=sse makes the streamed answer arrive as server-sent events, which streamGenerateContent
    // parses line by line.
    if (stream) url.setQuery(u"alt=sse"_s);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    request.setRawHeader("x-goog-api-key", _apiKey.toUtf8());
    // A redirect would carry the key to wherever it points.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The request is aborted when no data moves for this many milliseconds (180000 by default).
    request.setTransferTimeout(_timeoutMs);
    return request;
}

GeminiResponse GeminiClient::parseResponse(const QVariantMap& json) {
    GeminiResponse r;
    r.raw = json;
    // Only the first candidate is read; when the list is missing, text stays empty and hasText
    // stays false.
    const QVariantMap candidate = json.value(u"candidates"_s).toList().value(0).toMap();
    r.finishReason = candidate.value(u"finishReason"_s).toString();
    for (const QVariant& part : candidate.value(u"content"_s).toMap().value(u"parts"_s).toList()) {
        const QVariantMap p = part.toMap();
        // Parts marked as thought are left out of both the text and the data.
        if (p.value(u"thought"_s).toBool()) continue;
        if (p.contains(u"text"_s)) {
            r.text += p.value(u"text"_s).toString();
            // Any text part sets hasText, even an empty one, so an empty answer can be told apart
            // from no text at all.
            r.hasText = true;
        }
        // The REST API answers in camel case; snake case is accepted as well.
        const QVariantMap blob = p.value(p.contains(u"inlineData"_s) ? u"inlineData"_s : u"inline_data"_s).toMap();
        // A part with neither key gives an empty map and is skipped.
        if (!blob.isEmpty())
            r.inlineData.append({blob.value(blob.contains(u"mimeType"_s) ? u"mimeType"_s : u"mime_type"_s).toString(),
                                 QByteArray::fromBase64(blob.value(u"data"_s).toString().toLatin1())});
    }
    const QVariantMap feedback = json.value(u"promptFeedback"_s).toMap();
    r.blockReason = feedback.value(u"blockReason"_s).toString();
    // The verdict is picked in this order: the prompt's block reason, a safety finish, a HIGH
    // prompt rating, then a HIGH candidate rating. For example, finishReason "SAFETY" with no
    // block reason gives "finishReason:SAFETY".
    if (!r.blockReason.isEmpty()) r.safetyVerdict = u"blockReason:"_s + r.blockReason;
    else if (isSafetyFinish(r.finishReason)) r.safetyVerdict = u"finishReason:"_s + r.finishReason;
    else if (QString high = highRating(feedback.value(u"safetyRatings"_s).toList()); !high.isEmpty()) r.safetyVerdict = high;
    else r.safetyVerdict = highRating(candidate.value(u"safetyRatings"_s).toList());
    return r;
}

QCoro::Task<GeminiResponse> GeminiClient::generateContent(GeminiRequest request) {
    requireKey();
    QNetworkReply* reply = _network->post(requestFor(request.model, false), request.body());
    // The reply is scheduled for deletion when this coroutine ends, whether it returns or throws.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply, [](QNetworkReply* r) { r->deleteLater(); });
    co_await qCoro(reply).waitForFinished();
    const QByteArray body = reply->readAll();
    // The body is read before the check so that errorOf can take the API's error message from it.
    if (reply->error() != QNetworkReply::NoError) throw errorOf(reply, body);
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    // An answer that is not a JSON object, such as a list or plain text, throws "unknown".
    if (!doc.isObject()) throw ServiceError(u"unknown"_s, u"The Gemini API answered something unreadable."_s);
    co_return parseResponse(doc.object().toVariantMap());
}

QCoro::Task<GeminiStreamed> GeminiClient::streamGenerateContent(GeminiRequest request,
                                                                std::function<void(const QString&)> onText) {
    requireKey();
    QNetworkReply* reply = _network->post(requestFor(request.model, true), request.body());
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply, [](QNetworkReply* r) { r->deleteLater(); });
    // Shared pointers let the handler held by the reply's connection and the coroutine see the
    // same buffers.
    auto buffer = std::make_shared<QByteArray>();
    auto whole = std::make_shared<GeminiStreamed>();
    auto errorBody = std::make_shared<QByteArray>();
    // Runs on each readyRead and once more after the reply finishes.
    auto consume = [reply, buffer, whole, errorBody, onText] {
        const QByteArray incoming = reply->readAll();
        const int http = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // An error answer's body is kept apart for errorOf and is never parsed as events.
        if (http >= 400) {
            *errorBody += incoming;
            return;
        }
        *buffer += incoming;
        // Server-sent events: "data: {json}" lines, events separated by blank lines.
        qsizetype nl;
        // A line whose newline has not arrived yet stays in the buffer until the rest comes; a
        // chunk ending in "data: {\"cand" waits for the next one.
        while ((nl = buffer->indexOf('\n')) >= 0) {
            const QByteArray line = buffer->left(nl).trimmed();
            buffer->remove(0, nl + 1);
            if (!line.startsWith("data:")) continue;
            // The "data:" prefix is 5 bytes; lines that are not JSON objects are skipped.
            const QJsonDocument doc = QJsonDocument::fromJson(line.mid(5).trimmed());
            if (!doc.isObject()) continue;
            const GeminiResponse piece = parseResponse(doc.object().toVariantMap());
            // Only the first verdict is kept; later ones never replace it.
            if (whole->safetyVerdict.isEmpty()) whole->safetyVerdict = piece.safetyVerdict;
            if (!piece.text.isEmpty()) {
                whole->text += piece.text;
                // The verdict is set before this check, so the piece that carries it is already
                // withheld from onText.
                if (onText && whole->safetyVerdict.isEmpty()) onText(piece.text);
            }
        }
    };
    // The reply is the connection's context, so the handler goes away with the reply.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, consume);
    co_await qCoro(reply).waitForFinished();
    // Takes whatever arrived after the last readyRead.
    consume();
    // The error is built from the body collected for HTTP codes of 400 and up; a transport failure
    // has no such body and is judged by the reply alone.
    if (reply->error() != QNetworkReply::NoError) throw errorOf(reply, *errorBody);
    co_return *whole;
}

}  // namespace backend::ai
