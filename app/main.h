// The application library's entry and exit, called by the engine through the exported symbols.
#pragma once

#include "engine/vx_abi.h"

int vornixAppMain(const VxEngineApi* api);
void vornixAppShutdown();
