#include "property_table.h"

#include <array>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "channel_layout.h"
#include "electrode_contact.h"
#include "link_timing.h"
#include "model_table.h"
#include "world.h"

namespace vxsim::detail {
namespace {

// ---- reading values of the shapes a property takes ----

std::optional<double> asNumber(const Value& value) {
    if (const auto* number = std::get_if<double>(&value)) {
        return std::isfinite(*number) ? std::optional<double>(*number) : std::nullopt;
    }
    if (const auto* whole = std::get_if<std::uint64_t>(&value)) {
        return static_cast<double>(*whole);
    }
    if (const auto* list = std::get_if<std::vector<double>>(&value); list != nullptr && list->size() == 1) {
        return asNumber(Value((*list)[0]));
    }
    return std::nullopt;
}

std::optional<std::int64_t> asInteger(const Value& value, std::int64_t low, std::int64_t high) {
    if (const auto* whole = std::get_if<std::uint64_t>(&value)) {
        if (*whole > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        const auto signedValue = static_cast<std::int64_t>(*whole);
        return signedValue >= low && signedValue <= high ? std::optional<std::int64_t>(signedValue) : std::nullopt;
    }
    const std::optional<double> number = asNumber(value);
    if (!number || std::trunc(*number) != *number || *number < static_cast<double>(low) ||
        *number > static_cast<double>(high)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(*number);
}

// A whole number from low to high, in the type of the field it goes to.
template <typename Whole>
std::optional<Whole> asWholeIn(const Value& value, std::int64_t low, std::int64_t high) {
    const std::optional<std::int64_t> whole = asInteger(value, low, high);
    return whole ? std::optional<Whole>(static_cast<Whole>(*whole)) : std::nullopt;
}

std::optional<std::uint8_t> asByte(const Value& value) { return asWholeIn<std::uint8_t>(value, 0, 255); }

std::optional<std::int32_t> asInt32(const Value& value) {
    return asWholeIn<std::int32_t>(value, std::numeric_limits<std::int32_t>::min(),
                                   std::numeric_limits<std::int32_t>::max());
}

std::optional<double> asNumberIn(const Value& value, double low, double high) {
    const std::optional<double> number = asNumber(value);
    return number && *number >= low && *number <= high ? number : std::nullopt;
}

// Any number; non-zero is true.
std::optional<bool> asFlag(const Value& value) {
    const std::optional<double> number = asNumber(value);
    return number ? std::optional<bool>(*number != 0.0) : std::nullopt;
}

std::optional<std::uint64_t> asUnsigned64(const Value& value) {
    if (const auto* whole = std::get_if<std::uint64_t>(&value)) {
        return *whole;
    }
    const std::optional<double> number = asNumber(value);
    if (!number || std::trunc(*number) != *number || *number < 0.0 || *number >= 18446744073709551616.0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(*number);
}

std::optional<std::vector<std::uint8_t>> asByteList(const Value& value) {
    std::vector<double> numbers;
    if (const auto* list = std::get_if<std::vector<double>>(&value)) {
        numbers = *list;
    } else if (const std::optional<double> number = asNumber(value)) {
        numbers.push_back(*number);
    } else {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    for (double number : numbers) {
        const std::optional<std::uint8_t> byte = asByte(Value(number));
        if (!byte) {
            return std::nullopt;
        }
        bytes.push_back(*byte);
    }
    return bytes;
}

std::optional<std::array<std::uint8_t, 3>> asTriple(const Value& value) {
    const std::optional<std::vector<std::uint8_t>> bytes = asByteList(value);
    if (!bytes || bytes->size() != 3) {
        return std::nullopt;
    }
    return std::array<std::uint8_t, 3>{(*bytes)[0], (*bytes)[1], (*bytes)[2]};
}

// Texts go into 200-byte fields with their terminating NUL.
constexpr std::size_t kMaxText = 199;

std::optional<std::string> asText(const Value& value) {
    const auto* text = std::get_if<std::string>(&value);
    if (text == nullptr || text->size() > kMaxText || text->find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return *text;
}

bool isClear(const Value& value) {
    const auto* list = std::get_if<std::vector<double>>(&value);
    return list != nullptr && list->empty();
}

// ---- giving values ----

template <typename Bytes>
Value listOf(const Bytes& bytes) {
    return std::vector<double>(bytes.begin(), bytes.end());
}

// How reads give values: numbers as doubles; texts and the 64-bit numbers,
// which keep every bit, as they are.
const auto kShowNumber = [](auto number) { return Value(static_cast<double>(number)); };
const auto kShowAsIs = [](const auto& value) { return Value(value); };
const auto kShowTriple = [](const std::array<std::uint8_t, 3>& bytes) { return listOf(bytes); };

// What the current device reports: the newest manager's, or the first in range.
RosterDevice currentDevice(World& w) {
    const std::shared_ptr<SimManager> manager = w.latestLocked();
    return manager ? manager->reportedDevice() : withOverrides(w.defaultDeviceLocked(), w.settings.device);
}

// ---- the shapes of rows ----

using Getter = std::function<bool(World&, Value&)>;
using Setter = std::function<bool(World&, const Value&)>;

struct PropertyRow {
    const char* name;
    Getter get;
    Setter set;  // empty: read-only
};

using Rows = std::vector<PropertyRow>;

// Every read answers: with what `read` makes of the world.
template <typename Read>
Getter reading(Read read) {
    return [read](World& w, Value& v) {
        v = read(w);
        return true;
    };
}

// A field of the settings, or of one of their sections, as the rows below take it.
template <typename T>
auto fieldOf(T Settings::*member) {
    return [member](Settings& s) -> T& { return s.*member; };
}
template <typename Section, typename T>
auto fieldOf(Section Settings::*section, T Section::*member) {
    return [section, member](Settings& s) -> T& { return (s.*section).*member; };
}

// A setting shown by `show`; a write takes what `parse` makes of the value
// and refuses a value it makes nothing of.
template <typename Field, typename Parse, typename Show>
PropertyRow settingRow(const char* name, Field field, Parse parse, Show show) {
    return {name, reading([field, show](World& w) { return show(field(w.settings)); }),
            [field, parse](World& w, const Value& v) {
                const auto parsed = parse(v);
                if (parsed) {
                    field(w.settings) = *parsed;
                }
                return parsed.has_value();
            }};
}

template <typename Field>
PropertyRow byteRow(const char* name, Field field) {
    return settingRow(name, field, asByte, kShowNumber);
}

template <typename Field>
PropertyRow flagRow(const char* name, Field field) {
    return settingRow(name, field, asFlag, kShowNumber);
}

template <typename Field>
PropertyRow integerRow(const char* name, Field field, std::int64_t low, std::int64_t high) {
    return settingRow(
        name, field, [low, high](const Value& v) { return asWholeIn<int>(v, low, high); }, kShowNumber);
}

template <typename Field>
PropertyRow numberRow(const char* name, Field field, double low, double high) {
    return settingRow(
        name, field, [low, high](const Value& v) { return asNumberIn(v, low, high); }, kShowNumber);
}

template <typename Field>
PropertyRow unsignedRow(const char* name, Field field) {
    return settingRow(name, field, asUnsigned64, kShowAsIs);
}

template <typename Field>
PropertyRow textRow(const char* name, Field field) {
    return settingRow(name, field, asText, kShowAsIs);
}

// A device record every device reports instead of its own, until cleared with
// an empty list; every live manager is told at once.
template <typename T, typename Parse>
Setter overrideSetter(std::optional<T> DeviceOverrides::*slot, Parse parse) {
    return [slot, parse](World& w, const Value& v) {
        std::optional<T>& override = w.settings.device.*slot;
        if (isClear(v)) {
            override.reset();
        } else {
            const std::optional<T> parsed = parse(v);
            if (!parsed) {
                return false;
            }
            override = *parsed;
        }
        w.publishOverridesLocked();
        return true;
    };
}

// An override whose reads give what the current device reports.
template <typename T, typename Parse, typename Show>
PropertyRow overrideRow(const char* name, std::optional<T> DeviceOverrides::*slot, T RosterDevice::*reported,
                        Parse parse, Show show) {
    return {name, reading([reported, show](World& w) { return show(currentDevice(w).*reported); }),
            overrideSetter(slot, parse)};
}

PropertyRow byteOverride(const char* name, std::optional<std::uint8_t> DeviceOverrides::*slot,
                         std::uint8_t RosterDevice::*reported) {
    return overrideRow(name, slot, reported, asByte, kShowNumber);
}

PropertyRow tripleOverride(const char* name, std::optional<std::array<std::uint8_t, 3>> DeviceOverrides::*slot,
                           std::array<std::uint8_t, 3> RosterDevice::*reported) {
    return overrideRow(name, slot, reported, asTriple, kShowTriple);
}

// The newest manager's value, or an empty list without one.
template <typename Read>
PropertyRow managerRow(const char* name, Read read) {
    return {name, reading([read](World& w) {
                const std::shared_ptr<SimManager> manager = w.latestLocked();
                return manager ? read(*manager) : Value(std::vector<double>{});
            }),
            nullptr};
}

// One of the newest manager's settings, for each of its electrodes.
template <typename List>
PropertyRow electrodeListRow(const char* name, List ChannelSettings::*list) {
    return managerRow(name, [list](SimManager& m) {
        const ChannelSettings settings = m.channelSettings();
        const std::uint8_t electrodes = m.reportedDevice().electrode_count;
        const auto& values = settings.*list;
        return Value(std::vector<double>(values.begin(), values.begin() + electrodes));
    });
}

// The last arguments one of the newest manager's setters received.
PropertyRow lastCallRow(const char* name, std::optional<SetterCall> LastSetterCalls::*setter) {
    return managerRow(name, [setter](SimManager& m) {
        const std::optional<SetterCall> call = m.lastSetterCalls().*setter;
        return call ? Value(std::vector<double>{static_cast<double>(call->channel), static_cast<double>(call->value)})
                    : Value(std::vector<double>{});
    });
}

// A count kept apart from the managers, so it answers with or without one.
template <typename Count>
PropertyRow counterRow(const char* name, Count count) {
    return {name, reading([count](World& w) { return kShowNumber(count(w)); }), nullptr};
}

// ---- the rows, by group, in the order vxsim::propertyNames() gives ----

using S = Settings;

// The record vx_core_get_version hands out changes with the setting.
bool setCoreVersion(World& w, const Value& v) {
    const auto triple = asTriple(v);
    if (triple) {
        w.settings.core.version = *triple;
        w.version = CoreVersion{(*triple)[0], (*triple)[1], (*triple)[2]};
    }
    return triple.has_value();
}

Rows coreRows() {
    using C = CoreSettings;
    return {
        {"core_version", reading([](World& w) { return listOf(w.settings.core.version); }), setCoreVersion},
        unsignedRow("config_log_buffer_size", fieldOf(&S::core, &C::logBufferSize)),
        textRow("config_log_path", fieldOf(&S::core, &C::logPath)),
        byteRow("config_log_level", fieldOf(&S::core, &C::logLevel)),
        byteRow("config_append_logs", fieldOf(&S::core, &C::appendLogs)),
        byteRow("config_timestamps_enabled", fieldOf(&S::core, &C::timestampsEnabled)),
        byteRow("config_autoflush", fieldOf(&S::core, &C::autoflush)),
        byteRow("config_thread_ids_enabled", fieldOf(&S::core, &C::threadIdsEnabled)),
        unsignedRow("config_chunk_size", fieldOf(&S::core, &C::chunkSize)),
        byteRow("config_enable_logs", fieldOf(&S::core, &C::enableLogs)),
        textRow("config_update_path", fieldOf(&S::core, &C::updatePath)),
        byteRow("config_adapter_index", fieldOf(&S::core, &C::adapterIndex)),
        integerRow("scan_duration_ms", fieldOf(&S::core, &C::scanDurationMs), 0, 60000),
    };
}

// The rate code a manager reports; without one, what a new manager would.
Value reportedFrequencyCode(World& w) {
    const std::shared_ptr<SimManager> manager = w.latestLocked();
    return kShowNumber(manager ? manager->frequencyCode() : w.settings.device.frequencyCode.value_or(kDefaultRateCode));
}

// The stream's channel types: the newest manager's, else those the current
// device would stream with default channel settings.
Value reportedChannelTypes(World& w) {
    if (const std::shared_ptr<SimManager> manager = w.latestLocked()) {
        const std::uint8_t* types = nullptr;
        std::uint64_t count = 0;
        manager->channelTypes(&types, &count);
        return listOf(std::vector<std::uint8_t>(types, types + count));
    }
    return listOf(makeChannelLayout(currentDevice(w), ChannelSettings{}, w.settings.device.channelTypes)->types);
}

// [EEG uV, accel g, gyro deg/s] of the current device: its model's full
// scale per kind, NaN for a kind it does not stream.
Value reportedFullScale(World& w) {
    const RosterDevice device = currentDevice(w);
    const FullScale scale = fullScaleOfModel(device.model);
    const double none = std::numeric_limits<double>::quiet_NaN();
    return std::vector<double>{device.electrode_count != 0 ? scale.eegUv : none,
                               device.has_accel != 0 ? scale.accelG : none,
                               device.has_gyro != 0 ? scale.gyroDps : none};
}

// The 10-20 sites of the current device's electrodes, in order, one space apart.
Value reportedSites(World& w) {
    const RosterDevice device = currentDevice(w);
    std::string sites;
    char scratch[8];
    for (std::size_t electrode = 0; electrode < device.electrode_count; ++electrode) {
        sites += (electrode == 0 ? "" : " ");
        sites += electrodeSite(device.model, electrode, scratch);
    }
    return sites;
}

Rows deviceRecordRows() {
    using D = DeviceOverrides;
    using R = RosterDevice;
    return {
        byteOverride("model", &D::model, &R::model),
        tripleOverride("hardware_version", &D::hardwareVersion, &R::hardware_version),
        tripleOverride("firmware_version", &D::firmwareVersion, &R::firmware_version),
        overrideRow("serial_number", &D::serialNumber, &R::serial_number, asUnsigned64, kShowAsIs),
        overrideRow("samples_per_packet", &D::samplesPerPacket, &R::samples_per_packet, asInt32, kShowNumber),
        byteOverride("electrode_count", &D::electrodeCount, &R::electrode_count),
        byteOverride("has_accel", &D::hasAccel, &R::has_accel),
        byteOverride("has_gyro", &D::hasGyro, &R::has_gyro),
        byteOverride("is_bipolar", &D::isBipolar, &R::is_bipolar),
        {"frequency_code", reading(reportedFrequencyCode), overrideSetter(&D::frequencyCode, asByte)},
        {"channel_types", reading(reportedChannelTypes), overrideSetter(&D::channelTypes, asByteList)},
        {"full_scale", reading(reportedFullScale), nullptr},
        {"electrode_sites", reading(reportedSites), nullptr},
    };
}

Rows batteryRows() {
    using B = BatterySettings;
    return {
        numberRow("battery_level", fieldOf(&S::battery, &B::level), 0.0, 255.0),
        byteRow("charger_connected", fieldOf(&S::battery, &B::chargerConnected)),
        byteRow("charging", fieldOf(&S::battery, &B::charging)),
        numberRow("battery_drain_per_hour", fieldOf(&S::battery, &B::drainPercentPerHour), 0.0, 360000.0),
    };
}

Rows connectRows() {
    using C = ConnectBehaviour;
    return {
        integerRow("connect_delay_ms", fieldOf(&S::connect, &C::delayMs), 0, 3600000),
        integerRow("connect_callback_delay_ms", fieldOf(&S::connect, &C::callbackDelayMs), -1, 3600000),
        byteRow("connect_result", fieldOf(&S::connect, &C::result)),
        flagRow("connect_callback", fieldOf(&S::connect, &C::callback)),
        flagRow("connect_comes_up", fieldOf(&S::connect, &C::comesUp)),
        integerRow("connect_rate_code", fieldOf(&S::connect, &C::rateCode), 0, 6),
    };
}

// Each electrode's contact: set as names one space apart ("good poor off"),
// read for the current device's electrodes. A set applies from the next start.
bool setContacts(World& w, const Value& v) {
    if (isClear(v)) {
        w.settings.signal.contacts.clear();
        return true;
    }
    const std::optional<std::string> text = asText(v);
    const std::optional<std::vector<Contact>> contacts = text ? parseContacts(*text) : std::nullopt;
    if (contacts) {
        w.settings.signal.contacts = *contacts;
    }
    return contacts.has_value();
}

Value reportedContacts(World& w) { return contactText(w.settings.signal.contacts, currentDevice(w).electrode_count); }

Rows streamRows() {
    using B = StreamBehaviour;
    using G = SignalSettings;
    return {
        integerRow("stream_start_delay_ms", fieldOf(&S::stream, &B::startDelayMs), 0, 3600000),
        integerRow("stream_stop_delay_ms", fieldOf(&S::stream, &B::stopDelayMs), 0, 3600000),
        flagRow("stream_starts", fieldOf(&S::stream, &B::starts)),
        flagRow("stream_stops", fieldOf(&S::stream, &B::stops)),
        unsignedRow("seed", fieldOf(&S::signal, &G::seed)),
        numberRow("line_frequency_hz", fieldOf(&S::signal, &G::lineFrequencyHz), 1.0, 1000.0),
        {"electrode_contact", reading(reportedContacts), setContacts},
        flagRow("calibrating", fieldOf(&S::calibrating)),
    };
}

// Chunk deliveries against removals of the callback.
Rows deliveryRows() {
    using D = DeliverySettings;
    return {
        flagRow("chunk_removal_waits", fieldOf(&S::delivery, &D::chunkRemovalWaits)),
        integerRow("chunk_delivery_delay_ms", fieldOf(&S::delivery, &D::chunkDeliveryDelayMs), 0, 60000),
        integerRow("channel_types_delay_ms", fieldOf(&S::delivery, &D::channelTypesDelayMs), 0, 60000),
        flagRow("push_waits", fieldOf(&S::delivery, &D::pushWaits)),
    };
}

// The host's clock against the device's, and the link's timing. The drift
// reads as the current device streams with it: the set value, else its own.
Value reportedDriftPpm(World& w) {
    const std::optional<double> set = w.settings.timing.clockDriftPpm;
    return set ? *set : deviceDriftPpm(currentDevice(w).serial_number);
}

bool setDriftPpm(World& w, const Value& v) {
    if (isClear(v)) {
        w.settings.timing.clockDriftPpm.reset();
        return true;
    }
    const std::optional<double> ppm = asNumberIn(v, -10000.0, 10000.0);
    if (ppm) {
        w.settings.timing.clockDriftPpm = *ppm;
    }
    return ppm.has_value();
}

// The latency reads as the current device streams with it: the set value,
// else its model's.
Value reportedLatencyMs(World& w) {
    const std::optional<double> set = w.settings.timing.latencyMs;
    return set ? *set : static_cast<double>(linkLatencyOfModel(currentDevice(w).model));
}

bool setLatencyMs(World& w, const Value& v) {
    if (isClear(v)) {
        w.settings.timing.latencyMs.reset();
        return true;
    }
    const std::optional<double> ms = asNumberIn(v, 0.0, 10000.0);
    if (ms) {
        w.settings.timing.latencyMs = *ms;
    }
    return ms.has_value();
}

Rows timingRows() {
    using T = TimingSettings;
    return {
        flagRow("realistic_timing", fieldOf(&S::timing, &T::realistic)),
        {"clock_drift_ppm", reading(reportedDriftPpm), setDriftPpm},
        {"latency_ms", reading(reportedLatencyMs), setLatencyMs},
        numberRow("jitter_ms", fieldOf(&S::timing, &T::jitterMs), 0.0, 10000.0),
        numberRow("stall_ms", fieldOf(&S::timing, &T::stallMs), 0.0, 60000.0),
        numberRow("stall_every_s", fieldOf(&S::timing, &T::stallEveryS), 0.0, 86400.0),
        integerRow("bunch_packets", fieldOf(&S::timing, &T::bunchPackets), 0, 64),
    };
}

// Read-only: what the newest manager has been told.
Rows newestManagerRows() {
    using C = ChannelSettings;
    using L = LastSetterCalls;
    return {
        managerRow("connected_device", [](SimManager& m) { return Value(m.deviceName()); }),
        electrodeListRow("channel_enabled", &C::enabled),
        electrodeListRow("channel_gain", &C::gainMode),
        electrodeListRow("channel_bias", &C::bias),
        lastCallRow("last_channel_enabled", &L::enabled),
        lastCallRow("last_channel_gain", &L::gain),
        lastCallRow("last_channel_bias", &L::bias),
        managerRow("config_loads", [](SimManager& m) { return kShowNumber(m.configLoads()); }),
        managerRow("chunk_callback_registered", [](SimManager& m) { return kShowNumber(m.chunkSlot().registered()); }),
        managerRow("stream_running", [](SimManager& m) { return kShowNumber(m.streamDelivering()); }),
        managerRow("stream_rate_hz", [](SimManager& m) { return kShowNumber(m.streamRateHz()); }),
    };
}

// Read-only, from any thread, manager or not.
Rows counterRows() {
    return {
        counterRow("pending_callbacks", [](World& w) { return w.timer.pendingCallbacks(); }),
        counterRow("stale_handle_calls", [](World& w) { return w.staleHandleCalls.load(); }),
        counterRow("chunks_delivered_total", [](World& w) { return w.chunksDeliveredTotal.load(); }),
        counterRow("core_open", [](World& w) { return w.coreOpen; }),
        counterRow("live_managers", [](World& w) { return w.managers.size(); }),
    };
}

std::vector<PropertyRow> makeRows() {
    Rows rows;
    for (Rows (*group)() : {coreRows, deviceRecordRows, batteryRows, connectRows, streamRows, deliveryRows, timingRows,
                            newestManagerRows, counterRows}) {
        Rows made = group();
        rows.insert(rows.end(), std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
    }
    return rows;
}

const std::vector<PropertyRow>& rows() {
    static const std::vector<PropertyRow> table = makeRows();
    return table;
}

const PropertyRow* findRow(const std::string& name) {
    for (const PropertyRow& row : rows()) {
        if (name == row.name) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace

bool setProperty(const std::string& name, const Value& value) {
    const PropertyRow* row = findRow(name);
    if (row == nullptr || !row->set) {
        return false;
    }
    World& w = world();
    std::lock_guard<std::mutex> lock(w.mutex);
    return row->set(w, value);
}

bool getProperty(const std::string& name, Value& value) {
    const PropertyRow* row = findRow(name);
    if (row == nullptr) {
        return false;
    }
    World& w = world();
    std::lock_guard<std::mutex> lock(w.mutex);
    return row->get(w, value);
}

bool propertyIsWritable(const std::string& name) {
    const PropertyRow* row = findRow(name);
    return row != nullptr && static_cast<bool>(row->set);
}

std::vector<std::string> propertyList() {
    std::vector<std::string> names;
    for (const PropertyRow& row : rows()) {
        names.emplace_back(row.name);
    }
    return names;
}

}  // namespace vxsim::detail
