// The App's services against the embedded backend in one process: a backend over a temporary folder,
// the engine with the platform bridges the services use, and the App messenger set, with a tap on it
// that records every method call the App sends (channel, method, arguments) before passing it on.
#pragma once

#include "backend/common/clock.h"
#include "backend/runtime/backend.h"
#include "engine/abi_messenger.h"
#include "engine/engine.h"
#include "engine/plugin_registry.h"
#include "tests/backend/support/backend_fixture.h"

#include <QAbstractButton>
#include <QList>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace app_test {

struct SentCall {
    QString channel;
    QString method;
    QVariant arguments;
};

// Passes everything through to the real App messenger and keeps the method calls it saw.
class WireTap : public engine::BinaryMessenger {
public:
    explicit WireTap(engine::BinaryMessenger* inner) : _inner(inner) {}
    void send(const QString& channel, const QByteArray& message, ReplyHandler onReply) override;
    void setMessageHandler(const QString& channel, MessageHandler handler) override {
        _inner->setMessageHandler(channel, std::move(handler));
    }
    QList<SentCall> calls;
    // When set and it names an error code for a call, the call is answered with that error instead of
    // being passed on (a service that refuses, as a lost network would).
    std::function<QString(const SentCall&)> refuse;

private:
    engine::BinaryMessenger* _inner;
};

class ServiceFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The backend functions the App called, in order, with their payloads.
    QList<std::pair<QString, QVariantMap>> functionCalls() const;
    // The analytics events the App sent: name and parameters.
    QList<std::pair<QString, QVariantMap>> analyticsEvents() const;
    // Runs the event loop until done holds or ms pass; true when it held.
    [[nodiscard]] static bool spinUntil(const std::function<bool()>& done, int ms = test_support::kPatienceMs);
    // Runs the event loop for windowMs; true when happened never held meanwhile.
    [[nodiscard]] static bool staysFalse(const std::function<bool()>& happened, int windowMs);
    static void spin(int ms = 20);
    // Clicks `opener`, waits for the popup menu it shows and triggers the menu's item named
    // `itemName`, then closes the menu; false when no menu showed or it has no such item.
    static bool chooseFromMenu(QAbstractButton* opener, const QString& itemName);
    // Documents as the backend holds them (read with full rights).
    QVariantMap document(const QString& path);
    QStringList documentIds(const QString& collectionPath);

    backend::Backend& backend() { return *_backend; }
    // The backend's clock, which only the test moves.
    backend::ManualClock& clock() { return *_clock; }
    WireTap& tap() { return *_tap; }
    // What the messaging bridge sees of the desktop (active window, shown notifications).
    testing_support::FakePresenter& presenter() { return *_presenter; }
    // Registers the messaging bridge again as a launch with these arguments would.
    void relaunchMessaging(const QStringList& launchArguments);
    // The registrar of a further bridge a test registers itself (with scripted devices).
    engine::PluginRegistrar* registrar(const QString& pluginName) { return _registry->registrarForPlugin(pluginName); }

private:
    QTemporaryDir _dir;
    backend::Backend* _backend = nullptr;
    std::shared_ptr<backend::ManualClock> _clock;
    std::unique_ptr<engine::Engine> _engine;
    std::unique_ptr<engine::AbiMessenger> _app;
    std::unique_ptr<WireTap> _tap;
    std::unique_ptr<engine::BasicPluginRegistry> _registry;
    std::shared_ptr<testing_support::FakePresenter> _presenter = std::make_shared<testing_support::FakePresenter>();
};

}  // namespace app_test
