// A deliberately incomplete application library for the loader's tests.
#include "engine/vx_abi.h"

#ifndef FAKE_APP_ABI
#define FAKE_APP_ABI VX_ABI_VERSION
#endif

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT const VxAppManifest vx_app_manifest = {FAKE_APP_ABI, "Fake", "0"};
EXPORT const unsigned char vx_app_resources[16] = {0};
EXPORT int vx_app_main(const VxEngineApi*) { return 0; }
#ifndef FAKE_APP_LEAVE_OUT_SHUTDOWN
EXPORT void vx_app_shutdown(void) {}
#endif
