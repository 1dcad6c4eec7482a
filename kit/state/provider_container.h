// Providers: global, observable values created lazily on first use that live as long as their
// container, which for the application is the whole process. A provider is a definition (a factory
// with an identity); the container holds the one live node per definition.
//
//     inline const kit::Provider<kit::StateNode<bool>> collapsed{
//         [](kit::ProviderContainer&) { return std::make_unique<kit::StateNode<bool>>(false); }};
//     collapsed().set(true);                         // read or write through the current container
//     kit::watch(this, collapsed, [this] { rebuild(); });  // rebuild while `this` lives
#pragma once

#include "kit/state/provider_node.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>

namespace kit {

template <class Node>
class Provider;

class ProviderContainer : public QObject {
    Q_OBJECT
public:
    explicit ProviderContainer(QObject* parent = nullptr) : QObject(parent) {}
    ~ProviderContainer() override;

    // The container pages read from: the process container unless a ProviderScope is in force.
    static ProviderContainer& current();

    template <class Node>
    Node& node(const Provider<Node>& provider) {
        auto it = _nodes.find(&provider);
        if (it != _nodes.end()) return static_cast<Node&>(*it->second);
        // A factory may read other providers (never itself).
        std::unique_ptr<Node> created = provider.create(*this);
        Node& ref = *created;
        ref._container = this;
        _nodes.emplace(&provider, std::move(created));
        static_cast<ProviderNode&>(ref).attached();
        return ref;
    }

    template <class Node>
    bool contains(const Provider<Node>& provider) const {
        return _nodes.count(&provider) != 0;
    }

private:
    friend class ProviderScope;
    std::unordered_map<const void*, std::unique_ptr<ProviderNode>> _nodes;
};

// Makes a container current for its lifetime (tests give each case a fresh one).
class ProviderScope {
public:
    explicit ProviderScope(ProviderContainer* container);
    ~ProviderScope();
    ProviderScope(const ProviderScope&) = delete;
    ProviderScope& operator=(const ProviderScope&) = delete;

private:
    ProviderContainer* _previous;
};

template <class Node>
class Provider {
public:
    using Factory = std::function<std::unique_ptr<Node>(ProviderContainer&)>;
    explicit Provider(Factory factory) : _factory(std::move(factory)) {}
    Provider(const Provider&) = delete;
    Provider& operator=(const Provider&) = delete;

    // The node in the current container, created on first use.
    Node& operator()() const { return ProviderContainer::current().node(*this); }
    Node& in(ProviderContainer& container) const { return container.node(*this); }

private:
    friend class ProviderContainer;
    std::unique_ptr<Node> create(ProviderContainer& container) const { return _factory(container); }
    Factory _factory;
};

// Calls onChange whenever the provider's value changes, while context lives. Returns the node.
template <class Node, class F>
Node& watch(const QObject* context, const Provider<Node>& provider, F onChange) {
    Node& node = provider();
    QObject::connect(&node, &ProviderNode::changed, context, std::move(onChange));
    return node;
}

// Like watch, but hands the node to the callback (for listeners that act on each new value).
template <class Node, class F>
Node& listen(const QObject* context, const Provider<Node>& provider, F onValue) {
    Node& node = provider();
    QPointer<Node> weak(&node);
    QObject::connect(&node, &ProviderNode::changed, context, [weak, onValue = std::move(onValue)] {
        if (weak) onValue(*weak);
    });
    return node;
}

}  // namespace kit
