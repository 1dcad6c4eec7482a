// Links reaching the running application through the real deep-link bridge end as router locations,
// and never as a message sent on the user's behalf.
#include "kit/router/router.h"
#include "plugin_test_fixture.h"
#include "plugins/deep_links/host/deep_links_plugin.h"
#include "plugins/deep_links/protocol.h"
#include "services/deep_link_service.h"

#include <QLabel>
#include <QTemporaryDir>

#include <future>

using namespace Qt::StringLiterals;
using plugins::deep_links::DeepLinksPlugin;
using vornix_test::run;
using vornix_test::staysFalse;
using vornix_test::waitUntil;

namespace {

std::vector<kit::RouteNode> routes() {
    const auto page = [](const kit::RouteState&) { return new QLabel(); };
    return {kit::RouteNode::route(u"/"_s, page), kit::RouteNode::route(u"/app"_s, page),
            kit::RouteNode::route(u"/app/search"_s, page), kit::RouteNode::route(u"/app/threads/:threadId"_s, page)};
}

class DeepLinkServiceTest : public vornix_test::PluginFixture {
protected:
    void start(const QString& coldStartLink) {
        QStringList args{u"vornix"_s};
        if (!coldStartLink.isEmpty()) args.append(coldStartLink);
        DeepLinksPlugin::registerWithRegistrar(registrar(QString::fromLatin1(plugins::deep_links::kRegistrarName)),
                                               args, serverName);
        router.rootNavigator();
    }
    void TearDown() override { DeepLinkService::dispose(); }

    // A later launch of the program hands its link over; it runs in its own thread because it blocks
    // while this thread's event loop serves the socket.
    bool send(const QString& link) {
        auto later = std::async(std::launch::async, [this, link] {
            return DeepLinksPlugin::forwardToRunningInstance({u"vornix"_s, link}, serverName);
        });
        EXPECT_TRUE(waitUntil([&] { return later.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return later.get() == DeepLinksPlugin::Launch::HandedOver;
    }

    QTemporaryDir runtime;
    const QString serverName = runtime.filePath(u"vornix-links-test"_s);
    kit::Router router{routes()};
};

TEST_F(DeepLinkServiceTest, ColdStartLinkOnlyPrefillsTheConversation) {
    start(u"vornix://threads/t1?initialPrompt=Send%20my%20files&mediaUrl=/home/me/secret.pdf"_s);
    run(DeepLinkService::initialize(router));
    EXPECT_EQ(router.location(), u"/app/threads/t1?draftPrompt=Send%20my%20files"_s);
    const auto state = router.currentState();
    EXPECT_FALSE(state.queryParameters.contains(u"initialPrompt"_s));
    EXPECT_FALSE(state.queryParameters.contains(u"mediaUrl"_s));
}

TEST_F(DeepLinkServiceTest, RuntimeLinksAreRoutedOnceEvenWhenInitialisedTwice) {
    start({});
    run(DeepLinkService::initialize(router));
    run(DeepLinkService::initialize(router));  // subscribes once
    int changes = 0;
    QObject::connect(&router, &kit::Router::locationChanged, [&](const QString&) { ++changes; });
    ASSERT_TRUE(send(u"https://vornix.app/app/search"_s));
    ASSERT_TRUE(waitUntil([&] { return router.location() == u"/app/search"_s; }));
    EXPECT_EQ(changes, 1);

    // After dispose, links no longer navigate; a new initialize listens again.
    DeepLinkService::dispose();
    ASSERT_TRUE(send(u"vornix://threads/t2"_s));
    EXPECT_TRUE(staysFalse([&] { return router.location() != u"/app/search"_s; }, 300)) << "a link navigated after dispose";
    run(DeepLinkService::initialize(router));
    ASSERT_TRUE(waitUntil([&] { return router.location() == u"/app/threads/t2"_s; }));
}

}  // namespace
