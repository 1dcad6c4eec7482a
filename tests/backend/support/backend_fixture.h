// The in-process fixture for backend and bridge tests: a backend over a temporary folder with a manual
// clock, the engine with the service bridges registered, and the App messenger set, so the clients
// talk to the host over the real channels. restart() plays a process restart over the same folder.
#pragma once

#include "backend/common/clock.h"
#include "backend/runtime/backend.h"
#include "engine/abi_messenger.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "plugins/messaging/host/notification_presenter.h"
#include "tests/support/await.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace testing_support {

// Stands in for the desktop in messaging tests: the test says whether the window is active and
// clicks the notifications it recorded.
class FakePresenter : public plugins::messaging::NotificationPresenter {
public:
    struct Shown {
        QString title;
        QString body;
        std::function<void()> onClicked;
    };
    bool active = true;
    int raised = 0;
    QList<Shown> shown;
    bool isAppActive() const override { return active; }
    void show(const QString& title, const QString& body, std::function<void()> onClicked) override {
        shown.append({title, body, std::move(onClicked)});
    }
    void raiseApp() override { ++raised; }
};

// Runs the event loop until the task is done and hands back its value or rethrows its exception.
// (QCoro::waitFor of this QCoro version never returns when the awaited task throws.)
template <typename T>
T runTask(QCoro::Task<T>&& task) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, int, T>> value;
    auto runner = [&](QCoro::Task<T> t) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                value = 0;
            } else {
                value = co_await std::move(t);
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    runner(std::move(task));
    if (!done) loop.exec();
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return std::move(*value);
}

class BackendFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Shuts the backend and engine down (a normal exit) and starts both afresh over the same folder.
    void restart();
    // Runs the event loop until the task is done.
    template <typename T>
    T wait(QCoro::Task<T>&& task) {
        return runTask(std::move(task));
    }
    // The error code the task fails with ("" when it succeeds).
    template <typename T>
    QString errorOf(QCoro::Task<T>&& task) {
        try {
            runTask(std::move(task));
        } catch (const engine::PlatformException& e) {
            return e.code;
        }
        return {};
    }
    // Runs the event loop until `done` holds or `ms` pass; true when it held.
    [[nodiscard]] bool spinUntil(const std::function<bool()>& done, int ms = test_support::kPatienceMs);
    // Runs the event loop for `windowMs`; true when `happened` never held meanwhile.
    [[nodiscard]] bool staysFalse(const std::function<bool()>& happened, int windowMs);
    void spin(int ms = 20);

    backend::Backend& backend() { return *_backend; }
    backend::ManualClock& clock() { return *_clock; }
    QString root() const { return _dir.path(); }
    engine::BinaryMessenger* appMessenger() { return _app.get(); }
    // A registrar on the host side, for a test that adds a bridge of its own or scripts a channel.
    engine::PluginRegistrar* registrar(const QString& pluginName) { return _registry->registrarForPlugin(pluginName); }

    // A test may change the backend's options (e.g. a storage port) before restart().
    backend::Backend::Options options;
    // What the messaging bridge sees of the desktop; its launch arguments.
    std::shared_ptr<FakePresenter> presenter = std::make_shared<FakePresenter>();
    QStringList launchArguments;

private:
    void start();
    void stop();
    QTemporaryDir _dir;
    std::shared_ptr<backend::ManualClock> _clock;
    backend::Backend* _backend = nullptr;
    std::unique_ptr<engine::Engine> _engine;
    std::unique_ptr<engine::AbiMessenger> _app;
    std::unique_ptr<engine::BasicPluginRegistry> _registry;
};

}  // namespace testing_support
