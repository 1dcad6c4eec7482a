// Application side of the PDF printing and sharing service.
#pragma once

#include "engine/method_channel.h"

namespace plugins::pdf_printing {

// The channel the application calls the host on.
engine::MethodChannel channel();

}  // namespace plugins::pdf_printing
