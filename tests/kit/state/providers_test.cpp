/*
 * Exercises providers: global factories whose nodes a ProviderContainer builds on first use and
 * then keeps. Each test's fixture pairs a container with a ProviderScope over it, and providers
 * called without arguments return that container's node. StateNode tests check lazy creation,
 * notification only on real changes, and watchers tied to a context object's lifetime. The
 * StreamNode tests check that a stream rebuilt from a watched provider drops its old subscription
 * and keeps its last value while loading or after an error.
 */
#include "kit/state/state_node.h"
#include "kit/state/stream_node.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace kit;

namespace {

// Counts runs of the factory. The provider is global, so the test resets it before counting.
int g_created = 0;
const Provider<StateNode<int>> counter{[](ProviderContainer&) {
    ++g_created;
    return std::make_unique<StateNode<int>>(5);
}};

class ProvidersTest : public ::testing::Test {
protected:
    ProviderContainer container;
    ProviderScope scope{&container};
};

}  // namespace

TEST_F(ProvidersTest, CreatedLazilyOnceAndNotifiedOnlyOnRealChanges) {
    g_created = 0;
    EXPECT_FALSE(container.contains(counter));
    QObject context;
    int notified = 0;
    // watch() creates the node on first use, which is why g_created goes from 0 to 1 here and
    // stays 1 on the next lookup.
    auto& node = watch(&context, counter, [&] { ++notified; });
    EXPECT_EQ(g_created, 1);
    EXPECT_EQ(&counter(), &node);
    EXPECT_EQ(g_created, 1);
    // 5 equals the initial value, so nothing is notified; of the two set(6) calls only the first
    // changes the value, giving one notification.
    node.set(5);
    EXPECT_EQ(notified, 0);
    node.set(6);
    node.set(6);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(counter().value(), 6);
}

TEST_F(ProvidersTest, AWatcherThatIsGoneIsNotCalled) {
    int notified = 0;
    {
        QObject context;
        watch(&context, counter, [&] { ++notified; });
    }
    counter().set(99);
    EXPECT_EQ(notified, 0);
}

namespace {
// A source keyed by the value of another provider: one hot stream per key.
const Provider<StateNode<QString>> userKey{
    [](ProviderContainer&) { return std::make_unique<StateNode<QString>>(QString()); }};
// One controller per user key; operator[] creates an entry on first access, including lookups made
// from the test.
std::map<QString, StreamController<QString>> g_sources;
int g_builds = 0;
const Provider<StreamNode<QString>> profile{[](ProviderContainer&) {
    return std::make_unique<StreamNode<QString>>([](StreamRef& ref) {
        ++g_builds;
        // Watching userKey makes a change of key rebuild the stream (g_builds reaches 2 below); an
        // empty key gives a stream that never emits.
        const QString key = ref.watch(userKey).value();
        if (key.isEmpty()) return Stream<QString>::never();
        return g_sources[key].stream();
    });
}};
}  // namespace

TEST_F(ProvidersTest, StreamNodeLoadsThenKeepsThePreviousValueThroughErrorAndResubscription) {
    g_sources.clear();
    g_builds = 0;
    userKey().set("a");
    auto& node = profile();
    EXPECT_TRUE(node.value().isLoading());
    EXPECT_FALSE(node.value().hasValue());

    g_sources["a"].add("A1");
    ASSERT_TRUE(node.value().isData());
    EXPECT_EQ(node.value().value(), "A1");

    g_sources["a"].addError({"e", "broken"});
    EXPECT_TRUE(node.value().hasError());
    EXPECT_EQ(node.value().error().message, "broken");
    EXPECT_EQ(node.value().value(), "A1");  // kept for readers

    // A change of what it watches: the old stream is let go, the new one listened to.
    userKey().set("b");
    EXPECT_EQ(g_builds, 2);
    EXPECT_TRUE(node.value().isLoading());
    EXPECT_EQ(node.value().value(), "A1");
    EXPECT_FALSE(g_sources["a"].hasListener());
    g_sources["a"].add("A2");  // late event of the old user: never mixed in
    EXPECT_TRUE(node.value().isLoading());
    g_sources["b"].add("B1");
    EXPECT_EQ(node.value().value(), "B1");
}

TEST_F(ProvidersTest, InvalidateSubscribesAfresh) {
    g_sources.clear();
    userKey().set("a");
    auto& node = profile();
    g_sources["a"].add("A1");
    int notified = 0;
    QObject context;
    watch(&context, profile, [&] { ++notified; });
    // Invalidating notifies watchers once and goes back to loading; a listener count of 1 shows
    // the old subscription was released and a single new one made.
    node.invalidate();
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(node.value().isLoading());
    EXPECT_EQ(g_sources["a"].listenerCount(), 1);
    g_sources["a"].add("A2");
    EXPECT_EQ(node.value().value(), "A2");
}
