/*
 * Keeps one process-wide subscription to incoming links and routes each link to the router,
 * starting with the link the application was launched with. initialize awaits that initial link
 * and routes it, then opens a listener whose callback routes every later link. dispose drops the
 * listener and bumps a generation counter, so an initialize still awaiting the initial link
 * neither routes it nor subscribes. The router is held through a QPointer, so a link that arrives
 * after the router is destroyed is logged instead of navigating.
 */
#include "services/deep_link_service.h"

#include "kit/router/router.h"
#include "plugins/deep_links/client/deep_links.h"
#include "plugins/deep_links/protocol.h"
#include "utils/app_links.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QUrl>

#include <optional>

using namespace Qt::StringLiterals;
using plugins::deep_links::DeepLinks;

Q_LOGGING_CATEGORY(lcDeepLinks, "vornix.deeplinks")

namespace {

// State shared by initialize and dispose; subscription stays empty until the initial link has been
// handled.
struct State {
    std::optional<engine::EventSubscription> subscription;
    bool initialized = false;
    // Which initialisation is current, so a dispose while the cold-start link is awaited wins.
    quint64 generation = 0;
};

State& state() {
    static State s;
    return s;
}

// Maps the link to a router location using the web host, then navigates. Any exception, from
// mapping or from a router that is gone, is logged and swallowed, so one bad link never ends the
// listener.
void handleUri(QPointer<kit::Router> router, const QString& link) {
    try {
        const QString target = locationForLink(QUrl(link), QString(plugins::deep_links::kWebHost));
        qCDebug(lcDeepLinks).noquote() << u"DeepLinkService: Navigating router to: "_s + routeShape(target);
        if (!router) throw std::runtime_error("the router is gone");
        router->go(target);
    } catch (const std::exception& e) {
        qCDebug(lcDeepLinks).noquote() << u"DeepLinkService: Error routing URI "_s + routeShape(link) + u": "_s +
                                               QString::fromUtf8(e.what());
    }
}

}  // namespace

QCoro::Task<> DeepLinkService::initialize(kit::Router& router) {
    State& s = state();
    if (s.initialized) co_return;
    s.initialized = true;
    // Example: initialize captures generation 3 here; a dispose during the await below makes it 4,
    // so both checks see a mismatch and nothing is routed or subscribed.
    const quint64 generation = ++s.generation;
    QPointer<kit::Router> target(&router);

    try {
        const QString initial = co_await DeepLinks::getInitialLink();
        if (!initial.isNull() && s.generation == generation) {
            qCDebug(lcDeepLinks).noquote() << u"DeepLinkService: Handling initial cold start URI: "_s + routeShape(initial);
            handleUri(target, initial);
        }
    } catch (const std::exception& e) {
        qCDebug(lcDeepLinks).noquote() << u"DeepLinkService: Failed to get initial link: "_s +
                                               QString::fromUtf8(e.what());
    }
    if (s.generation != generation) co_return;  // disposed while waiting

    // Dropping any earlier subscription before emplacing keeps at most one listener alive.
    s.subscription.reset();
    s.subscription.emplace(DeepLinks::listen(
        [target](const QString& link) {
            qCDebug(lcDeepLinks).noquote() << u"DeepLinkService: Received runtime URI: "_s + routeShape(link);
            handleUri(target, link);
        },
        [](const QString& error) { qCDebug(lcDeepLinks).noquote() << u"DeepLinkService: Stream error: "_s + error; }));
}

void DeepLinkService::dispose() {
    State& s = state();
    s.subscription.reset();
    s.initialized = false;
    ++s.generation;
}
