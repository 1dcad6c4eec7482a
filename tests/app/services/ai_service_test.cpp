// The suggestions request against a scripted generative-model host on the real channel.
#include "app/services/ai_service.h"
#include "engine/method_channel.h"
#include "plugin_test_fixture.h"
#include "plugins/firebase_ai/protocol.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The fixture puts a scripted handler on the plugin's own channel name, so AIService's real call
// goes through the engine's channel and reaches it. Each test calls host() before it calls the
// service.
class AIServiceTest : public vornix_test::PluginFixture {
protected:
    // The host answers every request with `reply` (or fails with `errorCode` when set).
    void host(QVariantMap reply, QString errorCode = {}) {
        // Creating the channel again replaces the previous handler object. The fixture's registrar
        // supplies the messenger the plugin would use.
        _channel = std::make_unique<engine::MethodChannel>(registrar(u"FirebaseAiPlugin"_s)->messenger(),
                                                           QString::fromLatin1(plugins::firebase_ai::kChannel));
        _channel->setMethodCallHandler([this, reply, errorCode](const engine::MethodCall& call, const engine::MethodResult& r) {
            // The arguments are recorded before the reply is sent, so a request that fails still
            // leaves its model and prompt in `requests`.
            requests.append(call.arguments.toMap());
            // An empty errorCode means success. Any non-empty code makes every call fail with that
            // code and a fixed message.
            if (!errorCode.isEmpty())
                r.error(errorCode, u"no key"_s);
            else
                r.success(reply);
        });
    }
    QList<QVariantMap> requests;

private:
    std::unique_ptr<engine::MethodChannel> _channel;
};

TEST_F(AIServiceTest, SendsThePromptToTheSmallModelAndAnswersItsText) {
    host({{u"text"_s, u"to the market"_s}, {u"finishReason"_s, u"STOP"_s}});
    // run() drives the coroutine to its end and rethrows whatever it threw.
    const auto text = vornix_test::run(AIService::getSuggestions(u"I want to go"_s));
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, u"to the market"_s);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].value(u"model"_s).toString(), u"gemini-3.1-flash-lite"_s);
    EXPECT_EQ(requests[0].value(u"prompt"_s).toString(), u"I want to go"_s);
}

TEST_F(AIServiceTest, AnAnswerWithoutTextIsNoneNotEmpty) {
    // The "text" key is present but holds an invalid QVariant. The service must map this to an
    // empty optional, which is not the same as the empty string in the next test.
    host({{u"text"_s, QVariant()}, {u"finishReason"_s, u"SAFETY"_s}});
    const auto text = vornix_test::run(AIService::getSuggestions(u"x"_s));
    EXPECT_FALSE(text.has_value());
}

TEST_F(AIServiceTest, AnEmptyTextStaysAnEmptyText) {
    host({{u"text"_s, u""_s}, {u"finishReason"_s, u"STOP"_s}});
    const auto text = vornix_test::run(AIService::getSuggestions(u"x"_s));
    ASSERT_TRUE(text.has_value());
    EXPECT_TRUE(text->isEmpty());
}

TEST_F(AIServiceTest, AFailedRequestReachesTheCallerUnchanged) {
    host({}, u"failed-precondition"_s);
    try {
        // run() rethrows the channel's error as engine::PlatformException, so FAIL() is reached
        // only if getSuggestions answered normally.
        vornix_test::run(AIService::getSuggestions(u"x"_s));
        FAIL() << "expected the model's failure";
    } catch (const engine::PlatformException& e) {
        EXPECT_EQ(e.code, u"failed-precondition"_s);
    }
}

}  // namespace
