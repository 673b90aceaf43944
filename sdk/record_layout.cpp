// The SDK's records are read by byte offset; a layout that drifts from the
// SDK's would corrupt every value silently, so the build refuses it.
#include <cstddef>

#include "vxcore.h"

namespace {

// The parts add up with no hidden padding: 8 + 200 + 5 single bytes + 3 reserved + 8 + 1 + 200 + 1
// + 6 reserved = 432, a multiple of the 8-byte alignment.
static_assert(sizeof(CoreConfig) == 432, "CoreConfig must be 432 bytes");
static_assert(offsetof(CoreConfig, log_buffer_size) == 0, "CoreConfig.log_buffer_size");
static_assert(offsetof(CoreConfig, log_path) == 8, "CoreConfig.log_path");
static_assert(sizeof(CoreConfig::log_path) == 200, "CoreConfig.log_path width");
static_assert(offsetof(CoreConfig, log_level) == 208, "CoreConfig.log_level");
static_assert(offsetof(CoreConfig, append_logs) == 209, "CoreConfig.append_logs");
static_assert(offsetof(CoreConfig, timestamps_enabled) == 210, "CoreConfig.timestamps_enabled");
static_assert(offsetof(CoreConfig, autoflush) == 211, "CoreConfig.autoflush");
static_assert(offsetof(CoreConfig, thread_ids_enabled) == 212, "CoreConfig.thread_ids_enabled");
// The single bytes end at 212 and reserved0 fills 213 to 215, so chunk_size lands on a multiple of
// 8.
static_assert(offsetof(CoreConfig, chunk_size) == 216, "CoreConfig.chunk_size");
static_assert(offsetof(CoreConfig, enable_logs) == 224, "CoreConfig.enable_logs");
// A char array needs no alignment, so it may start at an odd offset; 225 + 200 = 425 is where
// adapter_index follows.
static_assert(offsetof(CoreConfig, update_path) == 225, "CoreConfig.update_path");
static_assert(sizeof(CoreConfig::update_path) == 200, "CoreConfig.update_path width");
static_assert(offsetof(CoreConfig, adapter_index) == 425, "CoreConfig.adapter_index");

static_assert(sizeof(CoreVersion) == 3, "CoreVersion must be 3 bytes");
static_assert(offsetof(CoreVersion, major) == 0 && offsetof(CoreVersion, minor) == 1 &&
                  offsetof(CoreVersion, patch) == 2,
              "CoreVersion byte order");

// Two 8-byte pointers, so a 32-bit build stops here. The size is also the step between entries of
// a scan list.
static_assert(sizeof(ScanEntry) == 16, "ScanEntry must be 16 bytes");
static_assert(offsetof(ScanEntry, name) == 0, "ScanEntry.name");
static_assert(offsetof(ScanEntry, mac_address) == 8, "ScanEntry.mac_address");

// Only offsets are checked, with no total size, because the SDK's record may go on after
// samples_per_packet.
static_assert(offsetof(DeviceInfoRecord, model) == 0, "DeviceInfoRecord.model");
static_assert(offsetof(DeviceInfoRecord, hardware_version) == 1, "DeviceInfoRecord.hardware_version");
static_assert(offsetof(DeviceInfoRecord, firmware_version) == 4, "DeviceInfoRecord.firmware_version");
// The two 3-byte versions fill 1 to 6 and the reserved byte is 7, which puts the serial number at
// 8.
static_assert(offsetof(DeviceInfoRecord, serial_number) == 8, "DeviceInfoRecord.serial_number");
static_assert(offsetof(DeviceInfoRecord, samples_per_packet) == 16, "DeviceInfoRecord.samples_per_packet");
static_assert(sizeof(DeviceInfoRecord::samples_per_packet) == 4, "samples_per_packet is 32-bit");

// This record is returned by value, so its size also affects how the calling convention hands it
// back.
static_assert(sizeof(BatteryInfoRecord) == 3, "BatteryInfoRecord must be 3 bytes");
static_assert(offsetof(BatteryInfoRecord, level) == 0 && offsetof(BatteryInfoRecord, charger_connected) == 1 &&
                  offsetof(BatteryInfoRecord, charging) == 2,
              "BatteryInfoRecord byte order");

// The size is the step through the annotation list; a wrong one would misread the entries after
// the first.
static_assert(sizeof(SdkAnnotation) == 16, "SdkAnnotation must be 16 bytes");
static_assert(offsetof(SdkAnnotation, timestamp) == 0, "SdkAnnotation.timestamp");
static_assert(offsetof(SdkAnnotation, text) == 8, "SdkAnnotation.text");

}  // namespace
