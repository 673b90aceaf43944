/*
 * Declarations of the device SDK's C interface, as the gateway uses it.
 *
 * The gateway links against the maker's library or against the simulated one
 * built from sim/; both export exactly these functions and records. Records
 * handed out by the SDK stay the SDK's and are copied at once by the caller.
 *
 * The functions are not declared noexcept on purpose: the SDK is known to let
 * native exceptions escape, and the gateway guards every call for that.
 */
#ifndef VXCORE_H
#define VXCORE_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(VXCORE_BUILDING_LIBRARY)
#define VXCORE_API __declspec(dllexport)
#else
#define VXCORE_API __declspec(dllimport)
#endif
#else
#define VXCORE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Status byte of most functions; 0 is success. */
typedef uint8_t vx_status;
/* Status byte of vx_core_init; 0 is success, 7 "already initialised". */
typedef uint8_t vx_init_status;
/* Boolean byte: non-zero is true. */
typedef uint8_t vx_bool;

typedef struct VxEegManager VxEegManager;         /* opaque manager handle */
typedef struct VxDeviceFeatures VxDeviceFeatures; /* opaque features handle */

/* Core configuration record, filled by vx_core_get_config. */
typedef struct CoreConfig {
    uint64_t log_buffer_size;
    char log_path[200];
    uint8_t log_level;
    vx_bool append_logs;
    vx_bool timestamps_enabled;
    vx_bool autoflush;
    vx_bool thread_ids_enabled;
    uint8_t reserved0[3];
    uint64_t chunk_size;
    vx_bool enable_logs;
    char update_path[200];
    uint8_t adapter_index;
    uint8_t reserved1[6];
} CoreConfig;

/* Version triple; also the layout of the hardware and firmware versions. */
typedef struct CoreVersion {
    uint8_t major;
    uint8_t minor;
    uint8_t patch;
} CoreVersion;

/* One device seen by vx_core_scan; either text may be null. */
typedef struct ScanEntry {
    const char* name;
    const char* mac_address;
} ScanEntry;

/* The leading part of the SDK's device information record; the SDK's record
 * may be longer, the gateway reads nothing beyond samples_per_packet. */
typedef struct DeviceInfoRecord {
    uint8_t model;
    CoreVersion hardware_version;
    CoreVersion firmware_version;
    uint8_t reserved;
    uint64_t serial_number;
    int32_t samples_per_packet;
} DeviceInfoRecord;

/* Returned by value by vx_eeg_manager_get_battery_info. */
typedef struct BatteryInfoRecord {
    uint8_t level;
    vx_bool charger_connected;
    vx_bool charging;
} BatteryInfoRecord;

/* One entry of vx_eeg_manager_get_annotations; text may be null. */
typedef struct SdkAnnotation {
    uint64_t timestamp;
    const char* text;
} SdkAnnotation;

/* Channel element type codes reported by the stream's type query. */
enum { VX_CHANNEL_FLOAT32 = 0, VX_CHANNEL_UINT8 = 1, VX_CHANNEL_UINT64 = 2, VX_CHANNEL_FLOAT64 = 3 };

/* Connect completion: connected is non-zero when the device came up. */
typedef void (*vx_connect_callback)(vx_bool connected, void* user_data);
/* Device lost its connection. */
typedef void (*vx_disconnect_callback)(void* user_data);
/* One chunk: channel_data holds one pointer per channel (as many as the type
 * query reports), each to samples_per_channel elements of that channel's type. */
typedef void (*vx_chunk_callback)(const void* const* channel_data, uint64_t samples_per_channel, void* user_data);

/* Core */
VXCORE_API vx_init_status vx_core_init(void);
VXCORE_API void vx_core_close(void);
VXCORE_API const CoreVersion* vx_core_get_version(void);
VXCORE_API vx_status vx_core_get_config(CoreConfig* config);
VXCORE_API vx_status vx_core_scan(const ScanEntry** list, uint64_t* count);

/* Device features */
VXCORE_API const VxDeviceFeatures* vx_core_device_features_get(const DeviceInfoRecord* info);
VXCORE_API uint8_t vx_core_device_features_electrode_count(const VxDeviceFeatures* features);
VXCORE_API vx_bool vx_core_device_features_has_accel(const VxDeviceFeatures* features);
VXCORE_API vx_bool vx_core_device_features_has_gyro(const VxDeviceFeatures* features);
VXCORE_API vx_bool vx_core_device_features_is_bipolar(const VxDeviceFeatures* features);

/* EEG manager: lifetime and connection */
VXCORE_API VxEegManager* vx_eeg_manager_new(void);
VXCORE_API void vx_eeg_manager_free(VxEegManager* manager);
VXCORE_API vx_status vx_eeg_manager_connect(VxEegManager* manager, const char* device_name,
                                            vx_connect_callback on_result, void* user_data);
VXCORE_API void vx_eeg_manager_disconnect(VxEegManager* manager);
VXCORE_API vx_bool vx_eeg_manager_is_connected(VxEegManager* manager);
VXCORE_API vx_bool vx_eeg_manager_is_streaming(VxEegManager* manager);
VXCORE_API void vx_eeg_manager_set_callback_disconnect(VxEegManager* manager, vx_disconnect_callback callback,
                                                       void* user_data);

/* EEG manager: device records */
VXCORE_API const DeviceInfoRecord* vx_eeg_manager_get_device_info(VxEegManager* manager);
VXCORE_API BatteryInfoRecord vx_eeg_manager_get_battery_info(VxEegManager* manager);

/* EEG manager: acquisition settings */
VXCORE_API vx_status vx_eeg_manager_load_config(VxEegManager* manager, void* reserved1, void* reserved2);
VXCORE_API void vx_eeg_manager_set_channel_enabled(VxEegManager* manager, uint16_t channel, vx_bool enabled);
VXCORE_API void vx_eeg_manager_set_channel_gain(VxEegManager* manager, uint16_t channel, uint8_t gain_mode);
VXCORE_API void vx_eeg_manager_set_channel_bias(VxEegManager* manager, uint16_t channel, uint8_t polarity);
VXCORE_API uint8_t vx_multiplier_to_gain_mode(int32_t multiplier);
VXCORE_API vx_status vx_eeg_manager_set_data_stream_rate(VxEegManager* manager, uint8_t rate_code);
VXCORE_API uint8_t vx_eeg_manager_get_sample_frequency(VxEegManager* manager);

/* EEG manager: streaming */
VXCORE_API void vx_eeg_manager_set_callback_chunk(VxEegManager* manager, vx_chunk_callback callback, void* user_data);
VXCORE_API vx_status vx_eeg_manager_get_stream_channel_data_types(VxEegManager* manager, const uint8_t** types,
                                                                  uint64_t* count);
VXCORE_API vx_status vx_eeg_manager_start_stream(VxEegManager* manager, void* reserved1, void* reserved2);
VXCORE_API vx_status vx_eeg_manager_stop_stream(VxEegManager* manager, void* reserved1, void* reserved2);

/* EEG manager: annotations */
VXCORE_API vx_status vx_eeg_manager_annotate(VxEegManager* manager, const char* text);
VXCORE_API vx_status vx_eeg_manager_get_annotations(VxEegManager* manager, const SdkAnnotation** list, uint64_t* count);
VXCORE_API vx_status vx_eeg_manager_clear_annotations(VxEegManager* manager);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* VXCORE_H */
