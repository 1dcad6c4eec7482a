// A stream of values of one type with errors and an end, listened to through a Subscription.
// A Stream is a recipe: each listen starts the producer anew for that listener (like a database
// listener). StreamController gives a hot stream that many may listen to.
#pragma once

#include "kit/async/error.h"
#include "kit/async/subscription.h"

#include <QTimer>

#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace kit {

template <class T>
class Stream {
public:
    using DataFn = std::function<void(const T&)>;
    using ErrorFn = std::function<void(const Error&)>;
    using DoneFn = std::function<void()>;

    // What a producer delivers into. Copies share one listener; after the listener cancelled or the
    // stream ended, nothing more is delivered.
    class Sink {
    public:
        void add(const T& value) const {
            if (_state->active && _state->onData) _state->onData(value);
        }
        void addError(const Error& error) const {
            if (_state->active && _state->onError) _state->onError(error);
        }
        void close() const {
            if (!_state->active) return;
            _state->active = false;
            if (_state->onDone) _state->onDone();
        }
        bool isActive() const { return _state->active; }

    private:
        friend class Stream;
        struct State {
            DataFn onData;
            ErrorFn onError;
            DoneFn onDone;
            bool active = true;
        };
        std::shared_ptr<State> _state;
    };

    // Starts producing for one sink; returns what stops it.
    using Producer = std::function<Subscription(Sink)>;

    Stream() : Stream(never()) {}
    explicit Stream(Producer producer) : _producer(std::move(producer)) {}

    Subscription listen(DataFn onData, ErrorFn onError = {}, DoneFn onDone = {}) const {
        Sink sink;
        sink._state = std::make_shared<typename Sink::State>();
        sink._state->onData = std::move(onData);
        sink._state->onError = std::move(onError);
        sink._state->onDone = std::move(onDone);
        auto upstream = std::make_shared<Subscription>(_producer(sink));
        std::weak_ptr<typename Sink::State> weak = sink._state;
        return Subscription([weak, upstream] {
            if (auto state = weak.lock()) state->active = false;
            upstream->cancel();
        });
    }

    // Each value through f; a throw from f becomes an error event (the stream goes on).
    template <class F>
    auto map(F f) const -> Stream<std::decay_t<std::invoke_result_t<F, const T&>>> {
        using U = std::decay_t<std::invoke_result_t<F, const T&>>;
        Stream self = *this;
        return Stream<U>([self, f](typename Stream<U>::Sink out) {
            return self.listen(
                [out, f](const T& value) {
                    std::optional<U> mapped;
                    try {
                        mapped.emplace(f(value));
                    } catch (...) {
                        out.addError(Error::current());
                        return;
                    }
                    out.add(*mapped);
                },
                [out](const Error& error) { out.addError(error); }, [out] { out.close(); });
        });
    }

    // One value, then the end; delivered on a later event-loop turn, never inside listen.
    static Stream value(T value) {
        return later([value](const Sink& sink) {
            sink.add(value);
            sink.close();
        });
    }
    // One error, then the end, on a later turn.
    static Stream error(Error error) {
        return later([error](const Sink& sink) {
            sink.addError(error);
            sink.close();
        });
    }
    // Ends without a value, on a later turn.
    static Stream empty() {
        return later([](const Sink& sink) { sink.close(); });
    }
    // One value, delivered during listen itself (for a state that is known at once), then the end.
    static Stream just(T value) {
        return Stream([value](Sink sink) {
            sink.add(value);
            sink.close();
            return Subscription();
        });
    }
    // Never delivers anything.
    static Stream never() {
        return Stream([](Sink) { return Subscription(); });
    }

private:
    static Stream later(std::function<void(const Sink&)> deliver) {
        return Stream([deliver](Sink sink) {
            auto cancelled = std::make_shared<bool>(false);
            QTimer::singleShot(0, [sink, deliver, cancelled] {
                if (!*cancelled) deliver(sink);
            });
            return Subscription([cancelled] { *cancelled = true; });
        });
    }

    Producer _producer;
};

// A hot stream: every current listener receives what is added, synchronously and in order.
template <class T>
class StreamController {
public:
    StreamController() : _state(std::make_shared<State>()) {}

    Stream<T> stream() const {
        std::weak_ptr<State> weak = _state;
        return Stream<T>([weak](typename Stream<T>::Sink sink) {
            auto state = weak.lock();
            if (!state || state->closed) {
                sink.close();
                return Subscription();
            }
            const quint64 id = state->nextId++;
            state->sinks.push_back({id, sink});
            return Subscription([weak, id] {
                if (auto s = weak.lock()) std::erase_if(s->sinks, [id](const auto& e) { return e.first == id; });
            });
        });
    }

    void add(const T& value) {
        for (const auto& entry : snapshot()) entry.second.add(value);
    }
    void addError(const Error& error) {
        for (const auto& entry : snapshot()) entry.second.addError(error);
    }
    void close() {
        _state->closed = true;
        auto sinks = snapshot();
        _state->sinks.clear();
        for (const auto& entry : sinks) entry.second.close();
    }
    bool hasListener() const { return !_state->sinks.empty(); }
    int listenerCount() const { return int(_state->sinks.size()); }

private:
    struct State {
        std::vector<std::pair<quint64, typename Stream<T>::Sink>> sinks;
        quint64 nextId = 1;
        bool closed = false;
    };
    // Listeners may cancel (or new ones join) while an event is delivered.
    std::vector<std::pair<quint64, typename Stream<T>::Sink>> snapshot() const { return _state->sinks; }
    std::shared_ptr<State> _state;
};

}  // namespace kit
