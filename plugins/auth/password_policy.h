// The password rule of the account service, as the App reads it (it shows each part while the user
// types); the service itself keeps it.
#pragma once

#include "backend/auth/password_policy.h"

namespace plugins::auth {

using PasswordPolicy = backend::PasswordPolicy;

}  // namespace plugins::auth
