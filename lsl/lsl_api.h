// The few functions of liblsl's C interface the gateway calls, declared here
// in our own terms from liblsl's public documentation, and found in the
// library at run time (lsl/lsl_library.h): the gateway never links to it.
//
// liblsl's handles are opaque pointers; its channel format is a C enum whose
// values are fixed by its documentation (float32 1, double64 2, string 3).
#pragma once

#include <cstdint>

namespace lsl_c {

using StreamInfo = void*;
using XmlElement = void*;
using Outlet = void*;
using Inlet = void*;

enum ChannelFormat : std::int32_t {
    kFloat32 = 1,
    kDouble64 = 2,
    kString = 3,
};

// The earliest liblsl whose functions and behaviour the gateway relies on
// (lsl_library_version's form: major * 100 + minor).
inline constexpr std::int32_t kMinimumVersion = 114;

// Every entry is found by the C name in its comment; none may be missing.
struct Functions {
    // lsl_library_version
    std::int32_t (*libraryVersion)() = nullptr;
    // lsl_local_clock: seconds on liblsl's clock
    double (*localClock)() = nullptr;
    // lsl_create_streaminfo(name, type, channels, nominal rate, format, source id)
    StreamInfo (*createStreamInfo)(const char*, const char*, std::int32_t, double, std::int32_t, const char*) = nullptr;
    // lsl_destroy_streaminfo
    void (*destroyStreamInfo)(StreamInfo) = nullptr;
    // lsl_get_desc: the description's root element
    XmlElement (*description)(StreamInfo) = nullptr;
    // lsl_append_child(parent, name)
    XmlElement (*appendChild)(XmlElement, const char*) = nullptr;
    // lsl_append_child_value(parent, name, text)
    XmlElement (*appendChildValue)(XmlElement, const char*, const char*) = nullptr;
    // lsl_get_name, lsl_get_type, lsl_get_source_id: texts owned by the info
    const char* (*infoName)(StreamInfo) = nullptr;
    const char* (*infoType)(StreamInfo) = nullptr;
    const char* (*infoSourceId)(StreamInfo) = nullptr;
    // lsl_get_channel_count, lsl_get_channel_format
    std::int32_t (*infoChannelCount)(StreamInfo) = nullptr;
    std::int32_t (*infoChannelFormat)(StreamInfo) = nullptr;
    // lsl_get_nominal_srate: 0 for a stream without a regular rate
    double (*infoNominalRate)(StreamInfo) = nullptr;
    // lsl_get_uid: the outlet's identity, made anew for every outlet
    const char* (*infoUid)(StreamInfo) = nullptr;

    // lsl_create_outlet(info, chunk size, seconds buffered): copies the info
    Outlet (*createOutlet)(StreamInfo, std::int32_t, std::int32_t) = nullptr;
    // lsl_destroy_outlet
    void (*destroyOutlet)(Outlet) = nullptr;
    // lsl_push_chunk_ftnp / lsl_push_chunk_dtnp(outlet, values, value count,
    // one stamp per sample, push through): 0 on success
    std::int32_t (*pushFloatChunk)(Outlet, const float*, unsigned long, const double*, std::int32_t) = nullptr;
    std::int32_t (*pushDoubleChunk)(Outlet, const double*, unsigned long, const double*, std::int32_t) = nullptr;
    // lsl_push_sample_strtp(outlet, texts, stamp, push through)
    std::int32_t (*pushTextSample)(Outlet, const char**, double, std::int32_t) = nullptr;
    // lsl_have_consumers
    std::int32_t (*haveConsumers)(Outlet) = nullptr;
    // lsl_get_info: a copy of the outlet's info, its uid set (destroyed by the caller)
    StreamInfo (*outletInfo)(Outlet) = nullptr;

    // lsl_resolve_byprop(infos out, room, property, value, at least, timeout s): how many found;
    // it returns as soon as "at least" streams answered, the quickest first
    std::int32_t (*resolveByProperty)(StreamInfo*, std::uint32_t, const char*, const char*, std::int32_t,
                                      double) = nullptr;
    // lsl_create_inlet(info, max buffered s, max chunk, recover): copies the
    // info. Without a regular rate the buffer counts hundreds of samples; the
    // sender's queue for this inlet is given the same length
    Inlet (*createInlet)(StreamInfo, std::int32_t, std::int32_t, std::int32_t) = nullptr;
    // lsl_destroy_inlet
    void (*destroyInlet)(Inlet) = nullptr;
    // lsl_open_stream(inlet, timeout s, error code out)
    void (*openStream)(Inlet, double, std::int32_t*) = nullptr;
    // lsl_time_correction(inlet, timeout s, error code out): add to a
    // sender's stamp for this machine's clock
    double (*timeCorrection)(Inlet, double, std::int32_t*) = nullptr;
    // lsl_pull_sample_str(inlet, texts out (each freed with lsl_destroy_string),
    // room, timeout s, error code out): the sample's stamp, 0 when none
    double (*pullTextSample)(Inlet, char**, std::int32_t, double, std::int32_t*) = nullptr;
    // lsl_destroy_string
    void (*destroyString)(char*) = nullptr;
};

}  // namespace lsl_c
