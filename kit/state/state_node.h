// Settable state: a value that anyone may read, watch and set.
#pragma once

#include "kit/state/provider_node.h"

#include <concepts>
#include <utility>

namespace kit {

template <class T>
class StateNode : public ProviderNode {
public:
    explicit StateNode(T initial) : _value(std::move(initial)) {}

    const T& value() const { return _value; }

    // Watchers are told only when the value really changed (when the type can say so).
    void set(T value) {
        if constexpr (std::equality_comparable<T>) {
            if (value == _value) return;
        }
        _value = std::move(value);
        Q_EMIT changed();
    }

private:
    T _value;
};

// A node with its own operations around one value (the operations live in the subclass).
template <class T>
class Notifier : public ProviderNode {
public:
    explicit Notifier(T initial) : _state(std::move(initial)) {}
    const T& state() const { return _state; }

protected:
    // Sets the value; watchers are told only when it changed.
    void setState(T value) {
        if constexpr (std::equality_comparable<T>) {
            if (value == _state) return;
        }
        _state = std::move(value);
        Q_EMIT changed();
    }

private:
    T _state;
};

}  // namespace kit
