// Application side of the the document database service.
#pragma once

#include "engine/method_channel.h"

namespace plugins::cloud_firestore {

// The channel the application calls the host on.
engine::MethodChannel channel();

}  // namespace plugins::cloud_firestore
