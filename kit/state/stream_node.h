// A live stream as a provider: loading until the first event, then data or error (keeping the previous
// value). Its stream is built by a function that may watch other providers; when one of them changes,
// or when the node is invalidated, the old subscription ends and a new stream is listened to.
#pragma once

#include "kit/async/stream.h"
#include "kit/state/async_value.h"
#include "kit/state/provider_container.h"

#include <QMetaObject>

#include <functional>
#include <vector>

namespace kit {

template <class T>
class StreamNode;

// What a stream builder uses to read other providers and depend on them.
class StreamRef {
public:
    template <class Node>
    Node& watch(const Provider<Node>& provider) {
        Node& node = _container.node(provider);
        _connections.push_back(QObject::connect(&node, &ProviderNode::changed, _owner, _onChange));
        return node;
    }
    ProviderContainer& container() const { return _container; }

private:
    template <class T>
    friend class StreamNode;
    StreamRef(ProviderContainer& container, QObject* owner, std::function<void()> onChange,
              std::vector<QMetaObject::Connection>& connections)
        : _container(container), _owner(owner), _onChange(std::move(onChange)), _connections(connections) {}
    ProviderContainer& _container;
    QObject* _owner;
    std::function<void()> _onChange;
    std::vector<QMetaObject::Connection>& _connections;
};

template <class T>
class StreamNode : public ProviderNode {
public:
    using Builder = std::function<Stream<T>(StreamRef&)>;

    explicit StreamNode(Builder builder) : _builder(std::move(builder)) {}

    const AsyncValue<T>& value() const { return _value; }

    // Subscribes afresh: the state goes back to loading (keeping the last value) until the new
    // stream delivers.
    void invalidate() { rebuild(); }

protected:
    void attached() override { build(); }

private:
    void rebuild() {
        _subscription.cancel();
        set(AsyncValue<T>::loading(_value.valueOrNull()));
        build();
    }

    void build() {
        for (const auto& c : _dependencies) QObject::disconnect(c);
        _dependencies.clear();
        StreamRef ref(*container(), this, [this] { rebuild(); }, _dependencies);
        Stream<T> stream = _builder(ref);
        _subscription = stream.listen([this](const T& v) { set(AsyncValue<T>::data(v)); },
                                      [this](const Error& e) { set(AsyncValue<T>::error(e, _value.valueOrNull())); });
    }

    void set(AsyncValue<T> value) {
        _value = std::move(value);
        Q_EMIT changed();
    }

    Builder _builder;
    AsyncValue<T> _value = AsyncValue<T>::loading();
    Subscription _subscription;
    std::vector<QMetaObject::Connection> _dependencies;
};

}  // namespace kit
