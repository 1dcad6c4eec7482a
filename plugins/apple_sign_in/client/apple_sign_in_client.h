// Application side of the Sign in with Apple service.
#pragma once

#include "engine/method_channel.h"

#include <QCoroTask>

namespace plugins::apple_sign_in {

engine::MethodChannel channel();

class SignInWithApple {
public:
    static QCoro::Task<bool> isAvailable();
};

}  // namespace plugins::apple_sign_in
