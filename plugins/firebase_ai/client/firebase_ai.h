// The application's generative-AI client: a model by name and generateContent on it.
#pragma once

#include "engine/binary_messenger.h"

#include <QCoroTask>
#include <QVariantMap>

#include <optional>

namespace plugins::firebase_ai {

struct GenerateContentResponse {
    std::optional<QString> text;  // none when the model gave no text
    QString finishReason;
};

class GenerativeModel {
public:
    GenerativeModel(engine::BinaryMessenger* messenger, QString model) : _messenger(messenger), _model(std::move(model)) {}
    const QString& model() const { return _model; }
    // One request with a single user content of the prompt. Throws engine::PlatformException
    // ("failed-precondition" when no Gemini key is configured).
    QCoro::Task<GenerateContentResponse> generateContent(QString prompt) const;

private:
    engine::BinaryMessenger* _messenger;
    QString _model;
};

class FirebaseAI {
public:
    explicit FirebaseAI(engine::BinaryMessenger* messenger = engine::appMessenger()) : _messenger(messenger) {}
    // The Google AI backend over the App messenger.
    static FirebaseAI googleAI() { return FirebaseAI(engine::appMessenger()); }
    GenerativeModel generativeModel(const QString& model) const { return GenerativeModel(_messenger, model); }

private:
    engine::BinaryMessenger* _messenger;
};

}  // namespace plugins::firebase_ai
