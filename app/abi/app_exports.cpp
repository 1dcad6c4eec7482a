// The four symbols the engine looks up in the application library.
#include "app/main.h"
#include "engine/vx_abi.h"

#define VX_EXPORT extern "C" __attribute__((visibility("default")))

VX_EXPORT const VxAppManifest vx_app_manifest = {VX_ABI_VERSION, "Vornix", VORNIX_VERSION};

VX_EXPORT int vx_app_main(const VxEngineApi* api) { return vornixAppMain(api); }

VX_EXPORT void vx_app_shutdown(void) { vornixAppShutdown(); }
