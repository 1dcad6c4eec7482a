// The C boundary between the engine (in the host program) and the application library.
// Buffers passed across it are only valid during the call; each side copies what it keeps
// and frees only what it allocated itself.
#pragma once
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VX_ABI_VERSION 1u

typedef struct VxEngine VxEngine;      // opaque: the engine instance
typedef struct VxResponse VxResponse;  // opaque: the pending answer to one incoming message

// Called once with the answer to a sent message; data == NULL means an empty answer
// (nobody handled the channel, or the method is not implemented).
typedef void (*VxReplyCallback)(const uint8_t* data, size_t size, void* user);
// Called for a message sent to a channel that the App listens on. The App must answer
// through VxEngineApi.respond exactly once, now or later.
typedef void (*VxMessageCallback)(const uint8_t* data, size_t size, VxResponse* response, void* user);

typedef struct VxEngineApi {
    uint32_t abi_version;
    uint32_t struct_size;
    VxEngine* engine;
    void (*send)(VxEngine* engine, const char* channel, const uint8_t* data, size_t size,
                 VxReplyCallback reply, void* user);
    // handler == NULL removes the channel's handler.
    void (*set_handler)(VxEngine* engine, const char* channel, VxMessageCallback handler, void* user);
    void (*respond)(VxEngine* engine, VxResponse* response, const uint8_t* data, size_t size);
    // The host view (a QWidget*) in which the App mounts its root view.
    void* host_view;
} VxEngineApi;

typedef struct VxAppManifest {
    uint32_t abi_version;
    char name[32];
    char version[16];
} VxAppManifest;

// The four symbols the application library exports.
#define VX_SYMBOL_MANIFEST "vx_app_manifest"
#define VX_SYMBOL_RESOURCES "vx_app_resources"
#define VX_SYMBOL_MAIN "vx_app_main"
#define VX_SYMBOL_SHUTDOWN "vx_app_shutdown"

typedef int (*VxAppMainFn)(const VxEngineApi* api);
typedef void (*VxAppShutdownFn)(void);

#ifdef __cplusplus
}
#endif
