// The C boundary between the engine (in the host program) and the application library.
// Buffers passed across it are only valid during the call; each side copies what it keeps
// and frees only what it allocated itself.
#pragma once
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VX_ABI_VERSION 2u

typedef struct VxEngine VxEngine;      // opaque: the engine instance
typedef struct VxResponse VxResponse;  // opaque: the pending answer to one incoming message

// Called once with the answer to a sent message; data == NULL means an empty answer
// (nobody handled the channel, or the method is not implemented).
typedef void (*VxReplyCallback)(const uint8_t* data, size_t size, void* user);
// Called for a message sent to a channel that the App listens on. The App must answer
// through VxEngineApi.respond exactly once, now or later.
typedef void (*VxMessageCallback)(const uint8_t* data, size_t size, VxResponse* response, void* user);

// A picture that the host shares with the App in place (a video's frame): rows of 32-bit words
// 0xAARRGGBB, alpha premultiplied (0xFF for video). Valid from texture_acquire until the matching
// texture_release; the host never writes into a picture it has handed out.
typedef struct VxPixelBuffer {
    const uint8_t* pixels;
    int32_t width;
    int32_t height;
    int32_t bytes_per_line;
    uint64_t serial;  // grows with every picture the texture gets
} VxPixelBuffer;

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
    // Leases the newest picture of a texture: returns a lease handle (0 when the texture is unknown or
    // has no picture yet) and fills *out. Every non-zero lease is given back exactly once.
    uint64_t (*texture_acquire)(VxEngine* engine, int64_t texture_id, VxPixelBuffer* out);
    void (*texture_release)(VxEngine* engine, uint64_t lease);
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
