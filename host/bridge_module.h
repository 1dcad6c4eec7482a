// What the program and a bridge module agree on. Bridges whose libraries most runs never need (sound,
// video, camera, microphone, speech; PDF and printing) are built into modules that the program opens
// when the application first talks to one of them; until then a stand-in owns their channels
// (LazyBridgeModule). Both sides are built together from this tree, so C++ crosses the boundary.
#pragma once

#include <functional>

namespace engine {
class PluginRegistrar;
}
namespace plugins::speech {
class SpeechDecoder;
}

namespace bridge_module {

struct Host {
    // The registrar for a bridge of this module, by the bridge's registrar name (the name it registers
    // under in the program); nullptr for a bridge the program did not leave to this module.
    std::function<engine::PluginRegistrar*(const char* registrarName)> registrarFor;
    // The program's one speech decoder: live voice uses it from the program, dictation from a module,
    // and the two must share it (one model in memory, one run at a time).
    plugins::speech::SpeechDecoder* speechDecoder = nullptr;
};

// The one symbol a module exports: registers every bridge it holds through `host`.
using Entry = void (*)(const Host& host);
inline constexpr const char* kEntrySymbol = "vornix_register_bridges";

}  // namespace bridge_module

#define VORNIX_BRIDGE_MODULE_ENTRY extern "C" __attribute__((visibility("default"))) void vornix_register_bridges
