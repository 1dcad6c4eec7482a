// The state of a live stream: loading, data or error. Loading and error keep the last value that
// arrived before them, so readers can go on showing it.
#pragma once

#include "kit/async/error.h"

#include <optional>
#include <utility>

namespace kit {

template <class T>
class AsyncValue {
public:
    enum class Kind { Loading, Data, Error };

    static AsyncValue loading(std::optional<T> previous = std::nullopt) {
        return AsyncValue(Kind::Loading, std::move(previous), {});
    }
    static AsyncValue data(T value) { return AsyncValue(Kind::Data, std::move(value), {}); }
    static AsyncValue error(kit::Error error, std::optional<T> previous = std::nullopt) {
        return AsyncValue(Kind::Error, std::move(previous), std::move(error));
    }

    Kind kind() const { return _kind; }
    bool isLoading() const { return _kind == Kind::Loading; }
    bool hasError() const { return _kind == Kind::Error; }
    bool isData() const { return _kind == Kind::Data; }
    // True when there is a value: the current data, or the last one kept through loading or error.
    bool hasValue() const { return _value.has_value(); }
    const std::optional<T>& valueOrNull() const { return _value; }
    const T& value() const { return *_value; }
    const kit::Error& error() const { return _error; }

private:
    AsyncValue(Kind kind, std::optional<T> value, kit::Error error)
        : _kind(kind), _value(std::move(value)), _error(std::move(error)) {}
    Kind _kind;
    std::optional<T> _value;
    kit::Error _error;
};

}  // namespace kit
