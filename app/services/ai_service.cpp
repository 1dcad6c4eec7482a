#include "app/services/ai_service.h"

#include "plugins/firebase_ai/client/firebase_ai.h"

QCoro::Task<std::optional<QString>> AIService::getSuggestions(QString prompt) {
    // The client is a thin handle on the App messenger; making it per request keeps it on the
    // messenger in force.
    const auto model = plugins::firebase_ai::FirebaseAI::googleAI().generativeModel(QString::fromUtf16(kModel));
    const plugins::firebase_ai::GenerateContentResponse response = co_await model.generateContent(std::move(prompt));
    co_return response.text;
}
