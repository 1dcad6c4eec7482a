// The handle of a listener: cancelling or destroying it stops delivery at once.
#pragma once

#include <functional>
#include <utility>

namespace kit {

class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : _cancel(std::move(cancel)) {}
    ~Subscription() { cancel(); }
    // A moved-from Subscription holds no cancel function, so its destructor does nothing and the
    // callback runs only from the new owner.
    Subscription(Subscription&& other) noexcept : _cancel(std::exchange(other._cancel, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            cancel();
            _cancel = std::exchange(other._cancel, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    // _cancel is cleared before it is called, so a reentrant cancel or the later destructor finds
    // nothing to run; the function runs at most once.
    void cancel() {
        if (auto fn = std::exchange(_cancel, nullptr)) fn();
    }
    bool isActive() const { return bool(_cancel); }

private:
    std::function<void()> _cancel;
};

}  // namespace kit
