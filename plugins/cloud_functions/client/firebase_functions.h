// The application's backend-functions client: callables by name, awaited, or streamed (chunk events
// and a result event, then the end). Failures arrive as engine::PlatformException / StreamError with
// the callable codes; a call that outlives its time-out fails with "deadline-exceeded".
#pragma once

#include "engine/event_channel.h"

#include <QCoroTask>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>

namespace plugins::cloud_functions {

struct HttpsCallableOptions {
    std::chrono::milliseconds timeout{70000};
};

struct HttpsCallableResult {
    QVariant data;
};

struct StreamEvent {
    enum class Kind { Chunk, Result };
    Kind kind = Kind::Chunk;
    QVariant data;  // a chunk's text, or the result
    bool isResult() const { return kind == Kind::Result; }
};

// The handle of a streamed call: destroying it (or cancel()) stops delivery at once; the backend
// still finishes what the call writes.
class CallableStream {
public:
    struct State;
    CallableStream() = default;
    explicit CallableStream(std::shared_ptr<State> state) : _state(std::move(state)) {}
    CallableStream(CallableStream&&) noexcept = default;
    CallableStream& operator=(CallableStream&& other) noexcept;
    CallableStream(const CallableStream&) = delete;
    CallableStream& operator=(const CallableStream&) = delete;
    ~CallableStream();
    void cancel();
    bool isActive() const;

private:
    std::shared_ptr<State> _state;
};

class HttpsCallable {
public:
    HttpsCallable(engine::BinaryMessenger* messenger, QString name, HttpsCallableOptions options = {})
        : _messenger(messenger), _name(std::move(name)), _options(options) {}
    const QString& name() const { return _name; }

    QCoro::Task<HttpsCallableResult> call(QVariant data = {}) const;
    [[nodiscard]] CallableStream stream(QVariant data, std::function<void(const StreamEvent&)> onEvent,
                                        std::function<void(const engine::StreamError&)> onError = {},
                                        std::function<void()> onDone = {}) const;

private:
    engine::BinaryMessenger* _messenger;
    QString _name;
    HttpsCallableOptions _options;
};

class FirebaseFunctions {
public:
    explicit FirebaseFunctions(engine::BinaryMessenger* messenger = engine::appMessenger()) : _messenger(messenger) {}
    static FirebaseFunctions instance() { return FirebaseFunctions(engine::appMessenger()); }
    HttpsCallable httpsCallable(const QString& name, HttpsCallableOptions options = {}) const {
        return HttpsCallable(_messenger, name, options);
    }

private:
    engine::BinaryMessenger* _messenger;
};

}  // namespace plugins::cloud_functions
