// In-process fixture for plugin tests: the engine, the App-side messenger and a registry, so that a
// test registers a host bridge and calls it through its App client over the real channels.
#pragma once

#include "engine/abi_messenger.h"
#include "engine/engine.h"
#include "engine/plugin_registry.h"
#include "tests/support/await.h"

#include <QApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QWidget>
#include <gtest/gtest.h>

#include <exception>
#include <ostream>
#include <functional>
#include <optional>
#include <stdexcept>

// Readable QStrings in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace vornix_test {

class PluginFixture : public ::testing::Test {
protected:
    PluginFixture() : _app(_engine.api()), _registry(_engine.messenger(), nullptr) {
        engine::setAppMessenger(&_app);
    }
    ~PluginFixture() override { engine::setAppMessenger(nullptr); }

    engine::PluginRegistrar* registrar(const QString& name) { return _registry.registrarForPlugin(name); }
    // The pictures the host's bridges share with the App.
    engine::TextureRegistry& textures() { return *_engine.textures(); }

private:
    engine::Engine _engine;
    engine::AbiMessenger _app;
    engine::BasicPluginRegistry _registry;
};

// Runs the event loop until `done` holds or the time is up; answers whether it holds.
[[nodiscard]] inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = test_support::kPatienceMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// Runs the event loop for `windowMs`; answers whether `happened` never held meanwhile.
[[nodiscard]] inline bool staysFalse(const std::function<bool()>& happened, int windowMs) {
    return test_support::staysFalse(happened, windowMs);
}

namespace detail {
template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T>* value, std::exception_ptr* error, bool* done) {
    try {
        value->emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}
inline QCoro::Task<> capture(QCoro::Task<> task, std::exception_ptr* error, bool* done) {
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}
}  // namespace detail

// Runs a client task to its end on the event loop; its exception is rethrown here. A task that never
// ends fails the test instead of hanging it.
template <typename T>
T run(QCoro::Task<T> task, int timeoutMs = test_support::kPatienceMs) {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    auto runner = detail::capture(std::move(task), &value, &error, &done);
    if (!waitUntil([&] { return done; }, timeoutMs)) throw std::runtime_error("the task did not finish in time");
    if (error) std::rethrow_exception(error);
    return std::move(*value);
}

inline void run(QCoro::Task<> task, int timeoutMs = test_support::kPatienceMs) {
    std::exception_ptr error;
    bool done = false;
    auto runner = detail::capture(std::move(task), &error, &done);
    if (!waitUntil([&] { return done; }, timeoutMs)) throw std::runtime_error("the task did not finish in time");
    if (error) std::rethrow_exception(error);
}

// Starts a client task without waiting; `done` is set when it has ended (its result goes to `value`).
template <typename T>
QCoro::Task<> start(QCoro::Task<T> task, std::optional<T>* value, std::exception_ptr* error, bool* done) {
    return detail::capture(std::move(task), value, error, done);
}

// The first visible top-level widget of type W, waiting for one to appear.
template <typename W>
W* waitForWindow(int timeoutMs = test_support::kPatienceMs) {
    W* found = nullptr;
    (void)waitUntil(   // the caller checks what it got
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* typed = qobject_cast<W*>(w); typed && typed->isVisible()) {
                    found = typed;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

// Plays the user in a (non-native) file dialog: types `names` (relative to the dialog's folder) into
// its name field and accepts, or cancels when `names` is empty.
inline void answerFileDialog(QFileDialog* dialog, const QStringList& names) {
    if (names.isEmpty()) {
        dialog->reject();
        return;
    }
    QStringList quoted;
    for (const QString& n : names) quoted << u'"' + n + u'"';
    // Typed into the name field, as a user would (selectFile leaves a focused field alone).
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!field) throw std::runtime_error("the file dialog has no name field");
    field->setText(names.size() == 1 ? names.first() : quoted.join(u' '));
    static_cast<QDialog*>(dialog)->accept();  // the dialog's own accept checks the choice
}

}  // namespace vornix_test
