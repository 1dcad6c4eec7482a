/*
 * Checks when kit stream listeners hear values, errors and the end, how cancelling stops delivery,
 * and how map handles a throwing function. Streams made by value(), error() and empty() deliver on
 * a later event-loop turn. A controller's add() and close() reach listeners within the call, since
 * those tests read events without processing events.
 */
#include "kit/async/stream.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using kit::Error;
using kit::Stream;
using kit::StreamController;

namespace {
// Records each callback as one string in arrival order, so a whole run of values, errors and the
// end compares as one list.
struct Recorder {
    QStringList events;
    kit::Subscription listen(const Stream<int>& s) {
        return s.listen([this](const int& v) { events << QString::number(v); },
                        [this](const Error& e) { events << "error:" + e.text(); },
                        [this] { events << "done"; });
    }
};
}  // namespace

TEST(Stream, ValueErrorAndEmptyArriveOnALaterTurnNeverInsideListen) {
    struct Case {
        Stream<int> stream;
        QStringList expected;
    };
    const Case cases[] = {
        {Stream<int>::value(7), {"7", "done"}},
        {Stream<int>::error({"c", "bad"}), {"error:bad", "done"}},
        {Stream<int>::empty(), {"done"}},
        {Stream<int>::never(), {}},
    };
    for (const auto& c : cases) {
        Recorder r;
        auto sub = r.listen(c.stream);
        // Nothing may be recorded yet because delivery waits for the event loop; never() gives
        // nothing even after it.
        EXPECT_TRUE(r.events.isEmpty());
        QCoreApplication::processEvents();
        EXPECT_EQ(r.events, c.expected);
    }
}

TEST(Stream, CancellingBeforeDeliveryDeliversNothing) {
    Recorder r;
    {
        // The subscription is destroyed at the end of this scope, cancelling it before the event
        // loop could deliver the value.
        auto sub = r.listen(Stream<int>::value(1));
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(r.events.isEmpty());
}

TEST(Stream, MapTurnsAThrowIntoAnErrorAndGoesOn) {
    StreamController<int> source;
    Recorder r;
    auto mapped = source.stream().map([](const int& v) {
        // The thrown error reaches listeners as an error event, and the values after it are still
        // mapped.
        if (v < 0) throw kit::ErrorException({"neg", "negative"});
        return v * 10;
    });
    auto sub = r.listen(mapped);
    source.add(1);
    source.add(-1);
    source.add(2);
    source.close();
    EXPECT_EQ(r.events, (QStringList{"10", "error:negative", "20", "done"}));
}

TEST(StreamController, ListenersThatCancelDuringDeliveryGetNothingMore) {
    StreamController<int> source;
    QStringList seen;
    kit::Subscription second;
    auto first = source.stream().listen([&](const int& v) {
        seen << "a" + QString::number(v);
        // Cancelling second while 1 is being delivered keeps b1 from arriving as well as b2.
        second.cancel();  // a listener that stops another mid-delivery
    });
    second = source.stream().listen([&](const int& v) { seen << "b" + QString::number(v); });
    EXPECT_EQ(source.listenerCount(), 2);
    source.add(1);
    source.add(2);
    EXPECT_EQ(seen, (QStringList{"a1", "a2"}));
    EXPECT_EQ(source.listenerCount(), 1);
    first.cancel();
    EXPECT_FALSE(source.hasListener());
}

TEST(StreamController, ListeningAfterCloseEndsAtOnce) {
    StreamController<int> source;
    source.close();
    Recorder r;
    auto sub = r.listen(source.stream());
    // done is recorded inside listen() itself, with no event-loop turn, unlike the streams of the
    // first test.
    EXPECT_EQ(r.events, QStringList{"done"});
}
