/*
 * Brings up a backend with a manual clock and data paths under a temporary folder. It then creates
 * an engine, its app messenger and a plugin registry, and registers each host plugin. SetUp fills
 * options and calls start. restart runs stop and then start with the options as they stand, so a
 * test can change options first.
 */
#include "tests/backend/support/backend_fixture.h"

#include "plugins/apple_sign_in/host/apple_sign_in_plugin.h"
#include "plugins/apple_sign_in/protocol.h"
#include "plugins/auth/host/auth_plugin.h"
#include "plugins/auth/protocol.h"
#include "plugins/firebase_core/host/firebase_core_plugin.h"
#include "plugins/firebase_core/protocol.h"
#include "plugins/google_sign_in/host/google_sign_in_plugin.h"
#include "plugins/google_sign_in/protocol.h"
#include "plugins/analytics/host/analytics_plugin.h"
#include "plugins/cloud_firestore/host/cloud_firestore_plugin.h"
#include "plugins/cloud_firestore/protocol.h"
#include "plugins/cloud_functions/host/cloud_functions_plugin.h"
#include "plugins/cloud_functions/protocol.h"
#include "plugins/analytics/protocol.h"
#include "plugins/firebase_ai/host/firebase_ai_plugin.h"
#include "plugins/firebase_ai/protocol.h"
#include "plugins/messaging/host/messaging_plugin.h"
#include "plugins/messaging/protocol.h"
#include "plugins/realtime_database/host/realtime_database_plugin.h"
#include "plugins/realtime_database/protocol.h"
#include "plugins/storage/host/storage_plugin.h"
#include "plugins/storage/protocol.h"

#include "tests/support/await.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace testing_support {
namespace {
template <typename Plugin>
void add(engine::PluginRegistry& registry, const char* name) {
    // Each plugin registers under its own registrar name; messaging is added separately because it
    // also needs presenter and launchArguments.
    Plugin::registerWithRegistrar(registry.registrarForPlugin(QString::fromLatin1(name)));
}
}  // namespace

void BackendFixture::SetUp() {
    ASSERT_TRUE(_dir.isValid());
    // A fixed start time, so tests can advance the clock and compute expected stamps exactly.
    _clock = std::make_shared<backend::ManualClock>(QDateTime::fromString(QStringLiteral("2026-04-13T10:00:00Z"), Qt::ISODate));
    options.paths = backend::DataPaths::under(_dir.path());
    options.clock = _clock;
    // With 16 KiB chunks, an upload of 40 KiB takes three chunks.
    options.uploadChunkBytes = 16 * 1024;
    start();
}

void BackendFixture::TearDown() {
    stop();
    backend::Backend::uninstall();
}

void BackendFixture::start() {
    // install takes ownership of the backend and returns a reference; only the pointer is kept
    // here.
    _backend = &backend::Backend::install(std::make_unique<backend::Backend>(options));
    _engine = std::make_unique<engine::Engine>();
    _app = std::make_unique<engine::AbiMessenger>(_engine->api());
    engine::setAppMessenger(_app.get());
    // The registry is built on the engine's messenger, so it must be reset before the engine in
    // stop.
    _registry = std::make_unique<engine::BasicPluginRegistry>(_engine->messenger(), nullptr);
    add<plugins::firebase_core::FirebaseCorePlugin>(*_registry, plugins::firebase_core::kRegistrarName);
    add<plugins::auth::AuthPlugin>(*_registry, plugins::auth::kRegistrarName);
    add<plugins::cloud_firestore::CloudFirestorePlugin>(*_registry, plugins::cloud_firestore::kRegistrarName);
    add<plugins::google_sign_in::GoogleSignInPlugin>(*_registry, plugins::google_sign_in::kRegistrarName);
    add<plugins::apple_sign_in::AppleSignInPlugin>(*_registry, plugins::apple_sign_in::kRegistrarName);
    add<plugins::realtime_database::RealtimeDatabasePlugin>(*_registry, plugins::realtime_database::kRegistrarName);
    add<plugins::storage::StoragePlugin>(*_registry, plugins::storage::kRegistrarName);
    add<plugins::analytics::AnalyticsPlugin>(*_registry, plugins::analytics::kRegistrarName);
    add<plugins::firebase_ai::FirebaseAiPlugin>(*_registry, plugins::firebase_ai::kRegistrarName);
    add<plugins::cloud_functions::CloudFunctionsPlugin>(*_registry, plugins::cloud_functions::kRegistrarName);
    // presenter and launchArguments are fields a test may set before restart.
    plugins::messaging::MessagingPlugin::registerWithPresenter(
        _registry->registrarForPlugin(QString::fromLatin1(plugins::messaging::kRegistrarName)), presenter,
        launchArguments);
}

void BackendFixture::stop() {
    spin(10);  // let answers in flight arrive before the engine goes
    backend::Backend::uninstall();  // a normal exit: on-disconnect writes while the bridges still stand
    // Cleared before the messenger it points to is destroyed.
    engine::setAppMessenger(nullptr);
    // Torn down in reverse order of creation: registry, then app messenger, then engine.
    _registry.reset();
    _app.reset();
    _engine.reset();
    _backend = nullptr;
}

void BackendFixture::restart() {
    stop();
    start();
}

bool BackendFixture::spinUntil(const std::function<bool()>& done, int ms) { return test_support::spinUntil(done, ms); }

bool BackendFixture::staysFalse(const std::function<bool()>& happened, int windowMs) {
    return test_support::staysFalse(happened, windowMs);
}

void BackendFixture::spin(int ms) { test_support::spinFor(ms); }

}  // namespace testing_support
