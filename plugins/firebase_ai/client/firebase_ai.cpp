/*
 * Sends one generateContent call carrying the model name and the prompt, and turns the reply map
 * into a GenerateContentResponse.
 */
#include "plugins/firebase_ai/client/firebase_ai.h"

#include "engine/method_channel.h"
#include "plugins/firebase_ai/protocol.h"

using namespace Qt::StringLiterals;

namespace plugins::firebase_ai {

QCoro::Task<GenerateContentResponse> GenerativeModel::generateContent(QString prompt) const {
    const QVariantMap args{{u"model"_s, _model}, {u"prompt"_s, prompt}};
    const engine::MethodChannel channel(_messenger, QString::fromLatin1(kChannel));
    const QVariantMap reply = (co_await channel.invoke(u"generateContent"_s, args)).toMap();
    GenerateContentResponse r;
    // text is set only when the reply holds a non-null value: a null text leaves the optional
    // empty, while an empty string gives an engaged empty string.
    if (reply.value(u"text"_s).isValid() && !reply.value(u"text"_s).isNull()) r.text = reply.value(u"text"_s).toString();
    r.finishReason = reply.value(u"finishReason"_s).toString();
    co_return r;
}

}  // namespace plugins::firebase_ai
