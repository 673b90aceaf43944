/* The callback relay: the functions the device SDK calls back, in a small
 * library of their own that the gateway loads once and never unloads.
 *
 * Why: the SDK may call a callback after the gateway removed it (a late
 * connect completion, a chunk delivery decided before the removal), and
 * nothing tells the gateway when the last such call has come. Were the
 * callbacks in the MEX file, a late call after `clear vx_core_mex` would run
 * code that is gone. The relay stays mapped for the life of the process; it
 * forwards a call to a gateway only while that gateway is attached, and
 * counts and drops every other call.
 *
 * The user pointer the SDK is handed carries the attachment's generation in
 * its upper 32 bits and the gateway's own token in the lower 32 (see
 * vx_relay_user_data); the gateway's function receives only its token. A
 * generation is never reused within a process, so a call meant for a gateway
 * since unloaded never reaches the one loaded after it.
 *
 * Threads: the forwarding functions run on any SDK thread. attach and detach
 * run on the host's thread; detach must not be called from inside a
 * forwarded call (it waits for that very call). */
#ifndef VX_CALLBACK_RELAY_H
#define VX_CALLBACK_RELAY_H

#include <stdint.h>

#include "vxcore.h"

#if defined(_WIN32)
#define VX_RELAY_API __declspec(dllexport)
#else
#define VX_RELAY_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* What vx_relay_abi_version answers for the declarations below. */
#define VX_RELAY_ABI_VERSION 1u

/* The library's file name, beside the MEX file. */
#if defined(_WIN32)
#define VX_RELAY_FILE_NAME "vx_callback_relay.dll"
#else
#define VX_RELAY_FILE_NAME "libvx_callback_relay.so"
#endif

/* The gateway's own callbacks, called with the token part of the user
 * pointer. None may be null; none may let an exception out. */
typedef struct VxRelayTargets {
    vx_connect_callback connect_result;
    vx_disconnect_callback disconnect;
    vx_chunk_callback chunk;
} VxRelayTargets;

/* Counts since the library was loaded, from any thread. */
typedef struct VxRelayCounts {
    uint64_t forwarded_calls; /* calls that reached an attached gateway */
    uint64_t dropped_calls;   /* calls for no attached gateway: counted and dropped */
    uint64_t calls_inside;    /* forwarded calls running now */
    uint32_t attached;        /* gateways attached now */
} VxRelayCounts;

typedef uint32_t (*vx_relay_abi_version_fn)(void);
typedef uint32_t (*vx_relay_attach_fn)(const VxRelayTargets* targets);
typedef void (*vx_relay_detach_fn)(uint32_t generation);
typedef VxRelayCounts (*vx_relay_counts_fn)(void);

VX_RELAY_API uint32_t vx_relay_abi_version(void);

/* Attaches a gateway's callbacks and returns the attachment's generation
 * (never 0, never reused), or 0 when no more gateways can attach. */
VX_RELAY_API uint32_t vx_relay_attach(const VxRelayTargets* targets);

/* From now on calls for `generation` are dropped; returns once no forwarded
 * call of it is running, so its code may then be unloaded. */
VX_RELAY_API void vx_relay_detach(uint32_t generation);

VX_RELAY_API VxRelayCounts vx_relay_counts(void);

/* The functions handed to the SDK. */
VX_RELAY_API void vx_relay_connect_result(vx_bool connected, void* user_data);
VX_RELAY_API void vx_relay_disconnect(void* user_data);
VX_RELAY_API void vx_relay_chunk(const void* const* channel_data, uint64_t samples_per_channel, void* user_data);

/* The user pointer to hand the SDK for a gateway's `token`. */
static inline void* vx_relay_user_data(uint32_t generation, uint32_t token) {
    return (void*)(((uintptr_t)generation << 32) | (uintptr_t)token);
}

#ifdef __cplusplus
}
#endif

#endif /* VX_CALLBACK_RELAY_H */
