#include "app/services/google_access.h"

#include "engine/binary_messenger.h"
#include "kit/async/task.h"
#include "plugins/google_sign_in/client/google_sign_in_client.h"

#include <optional>

namespace google_access {

namespace {

std::optional<bool>& answer() {
    static std::optional<bool> known;
    return known;
}

QCoro::Task<> ask() {
    bool available = false;
    try {
        available = co_await plugins::google_sign_in::GoogleSignIn::isAvailable();
    } catch (...) {
        available = false;  // no sign-in service in reach: nothing to offer
    }
    answer() = available;
}

}  // namespace

bool offered() {
    static bool asked = false;
    // Without a host there is nobody to ask yet; the next look asks again.
    if (!asked && engine::appMessenger()) {
        asked = true;
        kit::detach(ask());
    }
    return answer().value_or(false);
}

}  // namespace google_access
