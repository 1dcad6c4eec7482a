/*
 * Makes reply callbacks that answer exactly once, and holds the process-wide application messenger
 * with a counter that every set increments.
 */
#include "engine/binary_messenger.h"

#include <memory>

namespace engine {

namespace {
struct OnceReply {
    std::function<void(const QByteArray&)> deliver;
    bool done = false;
    void fire(const QByteArray& bytes) {
        if (done) return;
        done = true;
        // deliver is moved out after done is set, so a reply that calls back into this object
        // inside d finds it spent.
        auto d = std::move(deliver);
        if (d) d(bytes);
    }
    // Runs when the last copy of the reply closure goes; an unanswered reply then delivers an
    // empty array.
    ~OnceReply() { fire({}); }
};

BinaryMessenger* g_appMessenger = nullptr;
quint64 g_appMessengerGeneration = 0;
}  // namespace

BinaryMessenger::Reply makeOnceReply(std::function<void(const QByteArray&)> deliver) {
    auto state = std::make_shared<OnceReply>();
    state->deliver = std::move(deliver);
    return [state](const QByteArray& bytes) { state->fire(bytes); };
}

BinaryMessenger* appMessenger() { return g_appMessenger; }
void setAppMessenger(BinaryMessenger* messenger) {
    g_appMessenger = messenger;
    ++g_appMessengerGeneration;
}

quint64 appMessengerGeneration() { return g_appMessengerGeneration; }

}  // namespace engine
