// Application side of the authentication service: the raw channel (FirebaseAuth is the API to use).
#pragma once

#include "engine/method_channel.h"

namespace plugins::auth {

engine::MethodChannel channel();

}  // namespace plugins::auth
