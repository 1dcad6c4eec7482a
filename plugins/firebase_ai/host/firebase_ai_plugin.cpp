/*
 * Answers generateContent by building a Gemini request from the call's arguments and running it on
 * the shared backend's Gemini client; the answer is given later through answerAsync. Any other
 * method is answered as not implemented.
 */
#include "plugins/firebase_ai/host/firebase_ai_plugin.h"

#include "backend/ai/gemini_client.h"
#include "backend/bridge/answer.h"
#include "backend/bridge/args.h"
#include "backend/common/service_error.h"
#include "backend/runtime/backend.h"
#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "plugins/firebase_ai/protocol.h"

using namespace Qt::StringLiterals;
using backend::bridge::Args;

namespace plugins::firebase_ai {

void FirebaseAiPlugin::registerWithRegistrar(engine::PluginRegistrar* registrar) {
    engine::MethodChannel(registrar->messenger(), QString::fromLatin1(kChannel))
        .setMethodCallHandler([](const engine::MethodCall& call, const engine::MethodResult& result) {
            if (call.method != u"generateContent"_s) return result.notImplemented();
            // The arguments are copied into the coroutine, since call is a reference that does not
            // outlive this handler.
            const QVariant arguments = call.arguments;
            backend::bridge::answerAsync(result, [arguments]() -> QCoro::Task<QVariant> {
                const Args args(arguments);
                auto& b = backend::Backend::shared();
                backend::ai::GeminiRequest request;
                // With no model given, the suggestions model of the loaded settings is used.
                request.model = args.optString(u"model"_s).value_or(b.settings().suggestionsModel);
                // A contents list wins: the prompt is read only when no contents are given, and is
                // then added as a single user turn.
                if (auto contents = args.optList(u"contents"_s)) request.contents = *contents;
                else request.addTurn(u"user"_s, args.string(u"prompt"_s));
                request.systemInstruction = args.optString(u"systemInstruction"_s).value_or(QString());
                request.generationConfig = args.optMap(u"generationConfig"_s).value_or(QVariantMap());
                // The client is kept in the coroutine's frame so it stays alive across the await
                // below.
                backend::ai::GeminiClient client = b.gemini();
                const backend::ai::GeminiResponse response = co_await client.generateContent(request);
                // text is null when the response has no text, which the client side turns into an
                // empty optional.
                co_return QVariantMap{{u"text"_s, response.hasText ? QVariant(response.text) : QVariant()},
                                      {u"finishReason"_s, response.finishReason}};
            });
        });
}

}  // namespace plugins::firebase_ai
