// The "choose a new password" page that the link of a reset mail opens, served by the loopback
// server: GET shows a form for the code in the address (on the server's thread: it needs nothing but
// the address), POST sets the new password with the code (the only key the page asks for) through
// AuthService::confirmPasswordReset, on the thread where the service lives.
#pragma once

#include "backend/storage/download_server.h"

#include <functional>

namespace backend {

class AuthService;

inline constexpr const char* kPasswordResetPagePath = "/auth/reset";

// `auth` is asked at every request (the process's service may be replaced).
storage::Page passwordResetPage(std::function<AuthService&()> auth);

}  // namespace backend
