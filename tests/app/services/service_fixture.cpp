/*
 * Builds, for each test, the embedded backend over a temporary folder with a clock only the test
 * moves, an engine whose App messenger is wrapped in a WireTap, and a plugin registry holding the
 * platform bridges the services talk to. SetUp installs the backend as the process-wide shared
 * instance and sets the tap as the App messenger; TearDown drains pending replies, releases the
 * services' clients, then takes all of this down. The tap decodes each outgoing standard-codec
 * call, records it, and either forwards it or answers it with a queued error. functionCalls and
 * analyticsEvents filter that record by channel and method, while document and documentIds read
 * the store directly with admin rights.
 */
#include "tests/app/services/service_fixture.h"

#include "app/services/auth_service.h"
#include "app/services/fcm_service.h"
#include "docstore/document_store.h"
#include "plugins/analytics/host/analytics_plugin.h"
#include "plugins/analytics/protocol.h"
#include "plugins/apple_sign_in/host/apple_sign_in_plugin.h"
#include "plugins/apple_sign_in/protocol.h"
#include "plugins/auth/host/auth_plugin.h"
#include "plugins/auth/protocol.h"
#include "plugins/cloud_firestore/host/cloud_firestore_plugin.h"
#include "plugins/cloud_firestore/protocol.h"
#include "plugins/cloud_functions/host/cloud_functions_plugin.h"
#include "plugins/cloud_functions/protocol.h"
#include "plugins/firebase_core/host/firebase_core_plugin.h"
#include "plugins/firebase_core/protocol.h"
#include "plugins/google_sign_in/host/google_sign_in_plugin.h"
#include "plugins/google_sign_in/protocol.h"
#include "plugins/messaging/host/messaging_plugin.h"
#include "plugins/messaging/protocol.h"
#include "plugins/preferences/host/preferences_plugin.h"
#include "plugins/preferences/protocol.h"
#include "plugins/realtime_database/host/realtime_database_plugin.h"
#include "plugins/realtime_database/protocol.h"
#include "plugins/storage/host/storage_plugin.h"
#include "plugins/storage/protocol.h"

#include "tests/support/await.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMenu>
#include <QSettings>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace app_test {
namespace {
// Registers one bridge type under the registrar of the given name; each Plugin used here must
// offer a static registerWithRegistrar taking that registrar.
template <typename Plugin>
void add(engine::PluginRegistry& registry, const char* name) {
    Plugin::registerWithRegistrar(registry.registrarForPlugin(QString::fromLatin1(name)));
}

// Keeps the recorded calls on one channel and method, in send order, and reduces each to a (name,
// payload) pair. The name comes from the "name" argument when there is one. The payload comes from
// "data" when present, else from "parameters", so function calls (name, data) and analytics events
// (name, parameters) share this one reader. Arguments that are not a map give an empty payload.
QList<std::pair<QString, QVariantMap>> callsOn(const QList<SentCall>& calls, const char* channel, const QString& method) {
    QList<std::pair<QString, QVariantMap>> out;
    for (const SentCall& c : calls) {
        if (c.channel != QLatin1StringView(channel) || c.method != method) continue;
        const QVariantMap args = c.arguments.toMap();
        const QString nameKey = args.contains(u"name"_s) ? u"name"_s : QString();
        const QString dataKey = args.contains(u"data"_s) ? u"data"_s : u"parameters"_s;
        out.append({args.value(nameKey).toString(), args.value(dataKey).toMap()});
    }
    return out;
}
}  // namespace

// Each message is first tried as a standard-codec method call, and a decoded call is recorded
// before the refuse check, so refused calls still show up in calls.
void WireTap::send(const QString& channel, const QByteArray& message, ReplyHandler onReply) {
    try {
        const engine::MethodCall call = engine::envelope::decodeCall(engine::StandardCodec::standard(), message);
        calls.append({channel, call.method, call.arguments});
        // refuse is optional: when it is unset or returns an empty code, the call goes on to the
        // real messenger.
        if (const QString code = refuse ? refuse(calls.last()) : QString(); !code.isEmpty()) {
            // The code serves as both the error code and the error message, with empty details.
            const QByteArray reply = engine::envelope::encodeError(engine::StandardCodec::standard(), code, code, {});
            if (onReply)   // answered later, as the service would, never inside the send
                QMetaObject::invokeMethod(QCoreApplication::instance(), [onReply, reply] { onReply(reply); },
                                          Qt::QueuedConnection);
            // A refused call never reaches the inner messenger; without a reply handler it gets no
            // answer at all.
            return;
        }
    } catch (const engine::CodecError&) {
        // Not a standard-codec method call (a plugin's own records): passed on unrecorded.
    }
    // Calls that were not refused, and messages that did not decode, go to the real App messenger
    // with the caller's own reply handler.
    _inner->send(channel, message, std::move(onReply));
}

void ServiceFixture::SetUp() {
    // Stops the test at once when the temporary folder could not be made, since every data path
    // below lives under it.
    ASSERT_TRUE(_dir.isValid());
    // The device's preferences of an earlier test in this process are not this test's.
    QSettings(QSettings::NativeFormat, QSettings::UserScope, u"vornix"_s, u"vornix"_s).clear();
    // The backend keeps its data under the temporary folder, uses the fixture's manual clock and
    // sends uploads in chunks of 16 * 1024 = 16384 bytes.
    backend::Backend::Options options;
    options.paths = backend::DataPaths::under(_dir.path());
    // The clock starts at a fixed instant and moves only when a test moves it, so time-dependent
    // results repeat from run to run.
    _clock = std::make_shared<backend::ManualClock>(QDateTime::fromString(u"2026-04-13T10:00:00Z"_s, Qt::ISODate));
    options.clock = _clock;
    options.uploadChunkBytes = 16 * 1024;
    // install takes ownership of the backend; the fixture keeps only a raw pointer, which it
    // clears in TearDown after uninstall.
    _backend = &backend::Backend::install(std::make_unique<backend::Backend>(options));
    _backend->documentStore();  // the database bridge and the functions share this store
    _engine = std::make_unique<engine::Engine>();
    _app = std::make_unique<engine::AbiMessenger>(_engine->api());
    // The tap wraps the engine's App-side messenger and is set as the App messenger in its place,
    // so every send from the App passes through WireTap::send.
    _tap = std::make_unique<WireTap>(_app.get());
    engine::setAppMessenger(_tap.get());
    // The bridges are registered over the engine's own messenger, the other end from the tapped
    // App side.
    _registry = std::make_unique<engine::BasicPluginRegistry>(_engine->messenger(), nullptr);
    add<plugins::firebase_core::FirebaseCorePlugin>(*_registry, plugins::firebase_core::kRegistrarName);
    add<plugins::auth::AuthPlugin>(*_registry, plugins::auth::kRegistrarName);
    add<plugins::google_sign_in::GoogleSignInPlugin>(*_registry, plugins::google_sign_in::kRegistrarName);
    add<plugins::apple_sign_in::AppleSignInPlugin>(*_registry, plugins::apple_sign_in::kRegistrarName);
    add<plugins::cloud_firestore::CloudFirestorePlugin>(*_registry, plugins::cloud_firestore::kRegistrarName);
    add<plugins::cloud_functions::CloudFunctionsPlugin>(*_registry, plugins::cloud_functions::kRegistrarName);
    add<plugins::preferences::PreferencesPlugin>(*_registry, plugins::preferences::kRegistrarName);
    add<plugins::realtime_database::RealtimeDatabasePlugin>(*_registry, plugins::realtime_database::kRegistrarName);
    add<plugins::storage::StoragePlugin>(*_registry, plugins::storage::kRegistrarName);
    add<plugins::analytics::AnalyticsPlugin>(*_registry, plugins::analytics::kRegistrarName);
    // Messaging is registered through the fake presenter with no launch arguments;
    // relaunchMessaging repeats this with arguments.
    plugins::messaging::MessagingPlugin::registerWithPresenter(
        _registry->registrarForPlugin(QString::fromLatin1(plugins::messaging::kRegistrarName)), _presenter, {});
    // The document-store bridge gets the auth context through a callback that reads
    // Backend::shared() whenever it is called, so it follows the installed backend's current
    // sign-in.
    plugins::cloud_firestore::CloudFirestorePlugin::setAuthContextProvider(
        [] { return backend::Backend::shared().authContext(); });
}

void ServiceFixture::TearDown() {
    spin(10);  // answers in flight arrive before the engine goes
    // The services' static clients are released while the engine still exists, and the provider is
    // cleared so its callback cannot reach an uninstalled backend.
    AuthService::releaseClient();
    FCMService::releaseClient();
    plugins::cloud_firestore::CloudFirestorePlugin::setAuthContextProvider({});
    backend::Backend::uninstall();
    // The App messenger is unset before the tap is destroyed, and the registry goes before the
    // engine whose messenger it registered on.
    engine::setAppMessenger(nullptr);
    _registry.reset();
    _tap.reset();
    _app.reset();
    _engine.reset();
    _backend = nullptr;
}

void ServiceFixture::relaunchMessaging(const QStringList& launchArguments) {
    plugins::messaging::MessagingPlugin::registerWithPresenter(
        _registry->registrarForPlugin(QString::fromLatin1(plugins::messaging::kRegistrarName)), _presenter,
        launchArguments);
}

bool ServiceFixture::spinUntil(const std::function<bool()>& done, int ms) { return test_support::spinUntil(done, ms); }

bool ServiceFixture::staysFalse(const std::function<bool()>& happened, int windowMs) {
    return test_support::staysFalse(happened, windowMs);
}

void ServiceFixture::spin(int ms) { test_support::spinFor(ms); }

// Returns false at once for a null opener. The menu is found by scanning the top-level widgets for
// a visible QMenu; when several are visible, the last one in the scan is used.
bool ServiceFixture::chooseFromMenu(QAbstractButton* opener, const QString& itemName) {
    if (!opener) return false;
    opener->click();
    QMenu* menu = nullptr;
    const bool shown = spinUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) menu = m;
        return menu != nullptr;
    });
    if (!shown) return false;
    // The item is matched by its object name, not by its visible text.
    QAction* item = menu->findChild<QAction*>(itemName);
    if (item) item->trigger();
    // The menu is closed whether or not the item was found.
    menu->close();
    return item != nullptr;
}

QList<std::pair<QString, QVariantMap>> ServiceFixture::functionCalls() const {
    return callsOn(_tap->calls, plugins::cloud_functions::kChannel, u"call"_s);
}

QList<std::pair<QString, QVariantMap>> ServiceFixture::analyticsEvents() const {
    return callsOn(_tap->calls, plugins::analytics::kChannel, u"logEvent"_s);
}

// Reads with admin rights, so the result does not depend on the rules the signed-in App user is
// held to.
QVariantMap ServiceFixture::document(const QString& path) {
    return _backend->documentStore().get(docstore::AuthContext::admin(), path).data;
}

// Runs a plain collection query as admin and keeps only the ids, in the order the store returns
// them.
QStringList ServiceFixture::documentIds(const QString& collectionPath) {
    QStringList ids;
    for (const auto& doc : _backend->documentStore().runQuery(docstore::AuthContext::admin(),
                                                              docstore::Query::collection(collectionPath)))
        ids << doc.id();
    return ids;
}

}  // namespace app_test
