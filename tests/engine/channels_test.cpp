/*
 * Tests method and event channels end to end inside one engine: host handlers sit on
 * eng.messenger() while the application side talks through an AbiMessenger over eng.api(), so
 * every message crosses the engine's boundary. They cover answers, errors, missing handlers,
 * delivery timing, late answers, event streams with cancellation and refusal, and replies to
 * undecodable bytes. Delivery happens from the event loop, so each test spins it with spinUntil or
 * spin before checking what arrived.
 */
#include "engine/abi_messenger.h"
#include "engine/engine.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"

#include "tests/support/await.h"

#include <QCoroTask>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The host's and the application's ends of one engine, as in the running program.
class Channels : public ::testing::Test {
protected:
    engine::Engine eng;
    // Declared after eng so it is built from eng's api once the engine exists, and destroyed
    // before it.
    engine::AbiMessenger app{eng.api()};

    // Each call makes a new channel object over the same name; the tests rely on a handler set
    // through one temporary still answering later calls.
    engine::MethodChannel hostChannel(const QString& name) { return {eng.messenger(), name}; }
    engine::MethodChannel appChannel(const QString& name) { return {&app, name}; }

    [[nodiscard]] static bool spinUntil(const std::function<bool()>& done) { return test_support::spinUntil(done); }
    // Twenty passes of processEvents without waiting: enough for deliveries already posted, not
    // for anything that waits on time.
    static void spin() {
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    }
};

TEST_F(Channels, MethodCallAnswers) {
    hostChannel(u"t/calc"_s).setMethodCallHandler([](const engine::MethodCall& call, const engine::MethodResult& r) {
        if (call.method == u"double"_s)
            r.success(call.arguments.toLongLong() * 2);
        else if (call.method == u"fail"_s)
            r.error(u"bad-thing"_s, u"It went wrong"_s, QVariantMap{{u"at"_s, 7}});
        else
            r.notImplemented();
    });
    auto ch = appChannel(u"t/calc"_s);

    EXPECT_EQ(test_support::await(ch.invoke(u"double"_s, 21)).toLongLong(), 42);

    try {
        test_support::await(ch.invoke(u"fail"_s));
        ADD_FAILURE() << "expected an error";
    } catch (const engine::PlatformException& e) {
        EXPECT_EQ(e.code, u"bad-thing"_s);
        EXPECT_EQ(e.message, u"It went wrong"_s);
        EXPECT_EQ(e.details.toMap().value(u"at"_s).toLongLong(), 7);
    }

    EXPECT_THROW(test_support::await(ch.invoke(u"unknown"_s)), engine::MissingPluginException);
}

TEST_F(Channels, MessageToNowhereAnswersEmptyInsteadOfHanging) {
    EXPECT_THROW(test_support::await(appChannel(u"t/nobody"_s).invoke(u"x"_s)), engine::MissingPluginException);

    bool replied = false;
    QByteArray reply("sentinel");
    // Sent from the host toward the application side, where nothing listens; reply starts as
    // "sentinel" so a callback that never ran, or ran with data, fails the checks.
    eng.messenger()->send(u"t/nobody-in-app"_s, "hello", [&](const QByteArray& r) { replied = true; reply = r; });
    ASSERT_TRUE(spinUntil([&] { return replied; }));
    EXPECT_TRUE(replied);
    EXPECT_TRUE(reply.isEmpty());
}

TEST_F(Channels, DroppedResultAnswersNotImplemented) {
    // The handler drops its result without answering; the caller still gets not-implemented
    // instead of waiting forever.
    hostChannel(u"t/drop"_s).setMethodCallHandler([](const engine::MethodCall&, const engine::MethodResult&) {});
    EXPECT_THROW(test_support::await(appChannel(u"t/drop"_s).invoke(u"x"_s)), engine::MissingPluginException);
}

TEST_F(Channels, DeliveryNeverHappensInsideTheSendersCall) {
    bool inSend = false, handledInsideSend = false, handled = false;
    hostChannel(u"t/reentry"_s).setMethodCallHandler([&](const engine::MethodCall&, const engine::MethodResult& r) {
        handled = true;
        handledInsideSend = inSend;
        r.success();
    });
    bool answered = false;
    // inSend is true only while invokeMethod runs, so a handler called synchronously inside it
    // would record true.
    inSend = true;
    appChannel(u"t/reentry"_s).invokeMethod(u"x"_s, {}, [&](const engine::MethodResponse&) { answered = true; });
    inSend = false;
    // Right after invokeMethod returns nothing has been handled yet: delivery waits for the event
    // loop.
    EXPECT_FALSE(handled);
    ASSERT_TRUE(spinUntil([&] { return answered; }));
    EXPECT_TRUE(handled);
    EXPECT_FALSE(handledInsideSend);
}

TEST_F(Channels, AnswersMayComeLater) {
    std::optional<engine::MethodResult> pending;
    hostChannel(u"t/later"_s).setMethodCallHandler([&](const engine::MethodCall&, const engine::MethodResult& r) {
        // The result is copied out so it can be answered after the handler has returned.
        pending = r;
    });
    auto task = appChannel(u"t/later"_s).invoke(u"x"_s);
    ASSERT_TRUE(spinUntil([&] { return pending.has_value(); }));
    ASSERT_TRUE(pending);
    pending->success(u"done"_s);
    // Dropping the last copy after answering must not disturb the answer already sent.
    pending.reset();
    EXPECT_EQ(test_support::await(std::move(task)).toString(), u"done"_s);
}

TEST_F(Channels, EventStreamDeliversUntilCancelled) {
    std::optional<engine::EventSink> sink;
    QVariant listenArgs;
    int cancels = 0;
    // The listen callback accepts by returning nullopt and keeps the sink; the cancel callback
    // counts how often it runs.
    engine::EventChannel(eng.messenger(), u"t/events"_s)
        .setStreamHandler({[&](const QVariant& args, const engine::EventSink& s) -> std::optional<engine::StreamError> {
                               listenArgs = args;
                               sink = s;
                               return std::nullopt;
                           },
                           [&](const QVariant&) { ++cancels; }});
    QVariantList events;
    QStringList errors;
    bool done = false;
    auto sub = engine::EventChannel(&app, u"t/events"_s)
                   .listen(u"args"_s, [&](const QVariant& e) { events.append(e); },
                           [&](const engine::StreamError& e) { errors.append(e.code); }, [&] { done = true; });
    ASSERT_TRUE(spinUntil([&] { return sink.has_value(); }));
    ASSERT_TRUE(sink);
    EXPECT_EQ(listenArgs.toString(), u"args"_s);

    sink->success(1);
    // An error event between two successes reaches the error callback without ending the stream.
    sink->error(u"oops"_s);
    sink->success(2);
    ASSERT_TRUE(spinUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events, (QVariantList{1, 2}));
    EXPECT_EQ(errors, QStringList{u"oops"_s});

    sink->success(3);  // already on its way when the listener cancels: must not arrive
    sub.cancel();
    ASSERT_TRUE(spinUntil([&] { return cancels == 1; }));
    EXPECT_EQ(cancels, 1);
    // After cancel the sink is inactive and nothing sent on it is delivered; done stays false
    // because a cancel is not an end of stream.
    sink->success(4);
    spin();
    EXPECT_EQ(events, (QVariantList{1, 2}));
    EXPECT_FALSE(done);
    EXPECT_FALSE(sink->isActive());
}

TEST_F(Channels, EventStreamEndsAndRefusedListenIsAnError) {
    std::optional<engine::EventSink> sink;
    engine::EventChannel(eng.messenger(), u"t/ending"_s)
        .setStreamHandler({[&](const QVariant& args, const engine::EventSink& s) -> std::optional<engine::StreamError> {
                               // Returning a StreamError refuses the listen; the listener receives
                               // it through its error callback.
                               if (args.toString() == u"refuse"_s)
                                   return engine::StreamError{u"permission-denied"_s, u"no"_s, {}};
                               sink = s;
                               return std::nullopt;
                           },
                           {}});
    bool done = false;
    QVariantList events;
    {
        // This subscription is scoped to the block, so it is destroyed before the refused listen
        // on the same channel below.
        auto sub = engine::EventChannel(&app, u"t/ending"_s)
                       .listen({}, [&](const QVariant& e) { events.append(e); }, {}, [&] { done = true; });
        ASSERT_TRUE(spinUntil([&] { return sink.has_value(); }));
        sink->success(u"last"_s);
        sink->endOfStream();
        ASSERT_TRUE(spinUntil([&] { return done; }));
        EXPECT_EQ(events, QVariantList{u"last"_s});
        EXPECT_FALSE(sub.isActive());
    }
    QString error;
    auto refused = engine::EventChannel(&app, u"t/ending"_s)
                       .listen(u"refuse"_s, {}, [&](const engine::StreamError& e) { error = e.code; });
    ASSERT_TRUE(spinUntil([&] { return !error.isEmpty(); }));
    EXPECT_EQ(error, u"permission-denied"_s);
}

TEST_F(Channels, UndecodableCallIsAnsweredWithAnError) {
    hostChannel(u"t/raw"_s).setMethodCallHandler([](const engine::MethodCall&, const engine::MethodResult& r) {
        r.success();
    });
    QByteArray reply;
    bool got = false;
    // Raw bytes the codec cannot decode as a call, sent past the MethodChannel layer; the handler
    // is not expected to run and the reply must carry an encoded error.
    app.send(u"t/raw"_s, QByteArray("\x07\x50", 2), [&](const QByteArray& r) { reply = r; got = true; });
    ASSERT_TRUE(spinUntil([&] { return got; }));
    // The raw reply is read back with the standard codec's response envelope to get its kind and
    // code.
    const auto response = engine::envelope::decodeResponse(engine::StandardCodec::standard(), reply);
    EXPECT_EQ(response.kind, engine::MethodResponse::Kind::Error);
    EXPECT_EQ(response.code, u"codec-error"_s);
}

}  // namespace
