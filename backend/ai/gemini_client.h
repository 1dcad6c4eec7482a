// A small client of the Gemini REST API (generate-content, plain and streamed as server-sent events).
// The key travels in the x-goog-api-key header, never in the URL, so no URL or log line carries it.
// Without a key every call fails with "failed-precondition"; HTTP failures carry the API's status
// as the code ("invalid-argument", "permission-denied", "resource-exhausted", …).
#pragma once

#include <QCoroTask>
#include <QNetworkRequest>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

class QNetworkAccessManager;

namespace backend::ai {

struct GeminiRequest {
    QString model;
    QVariantList contents;  // [{role: "user"|"model", parts: [{text}]}]
    QString systemInstruction;
    QVariantMap generationConfig;

    static GeminiRequest fromPrompt(const QString& model, const QString& prompt);
    void addTurn(const QString& role, const QString& text);
    // A turn of a text followed by more parts (e.g. inline pictures).
    void addTurn(const QString& role, const QString& text, const QVariantList& moreParts);
    // A part carrying a file's bytes: {inline_data: {mime_type, data: base64}}.
    static QVariantMap inlinePart(const QString& mimeType, const QByteArray& bytes);
    QByteArray body() const;
};

struct GeminiResponse {
    struct InlineData {
        QString mimeType;
        QByteArray data;
    };
    QString text;  // all text parts of the first candidate, joined; empty when none
    bool hasText = false;
    QList<InlineData> inlineData;  // the first candidate's file parts (e.g. generated pictures)
    QString blockReason;           // set when the prompt itself was refused
    QString finishReason;
    // The model's own safety judgement of this response, when it holds the answer back: the prompt's
    // block reason, a finish for safety, or a safety rating of HIGH probability ("blockReason:SAFETY",
    // "finishReason:SAFETY", "rating:HARM_CATEGORY_…"); empty when nothing was flagged.
    QString safetyVerdict;
    QVariantMap raw;
};

struct GeminiStreamed {
    QString text;           // every text piece, joined (also those after a safety verdict)
    QString safetyVerdict;  // the first verdict met while streaming, or empty
};

class GeminiClient {
public:
    GeminiClient(QString endpoint, QString apiKey, QNetworkAccessManager* network, int timeoutMs = 180000);

    bool isConfigured() const { return !_apiKey.isEmpty(); }
    // The HTTP request of a call (public so its building can be checked without a network).
    QNetworkRequest requestFor(const QString& model, bool stream) const;

    QCoro::Task<GeminiResponse> generateContent(GeminiRequest request);
    // Calls onText with each text piece as it arrives, until a piece carries a safety verdict: that
    // piece and all after it are kept from onText. Answers the whole text and the verdict at the end.
    QCoro::Task<GeminiStreamed> streamGenerateContent(GeminiRequest request, std::function<void(const QString&)> onText);

    static GeminiResponse parseResponse(const QVariantMap& json);

private:
    void requireKey() const;
    QString _endpoint;
    QString _apiKey;
    QNetworkAccessManager* _network;
    int _timeoutMs;
};

}  // namespace backend::ai
