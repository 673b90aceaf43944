#include "property_table.h"

#include <cmath>
#include <functional>
#include <limits>
#include <optional>

#include "channel_layout.h"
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

std::optional<std::uint8_t> asByte(const Value& value) {
    const std::optional<std::int64_t> whole = asInteger(value, 0, 255);
    return whole ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(*whole)) : std::nullopt;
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

bool isClear(const Value& value) {
    const auto* list = std::get_if<std::vector<double>>(&value);
    return list != nullptr && list->empty();
}

Value listOf(const std::vector<std::uint8_t>& bytes) {
    return std::vector<double>(bytes.begin(), bytes.end());
}

Value listOf(const std::array<std::uint8_t, 3>& bytes) {
    return std::vector<double>(bytes.begin(), bytes.end());
}

// What the current device reports: the newest manager's, or the first in range.
RosterDevice currentDevice(World& w) {
    const std::shared_ptr<SimManager> manager = w.latestLocked();
    return manager ? manager->reportedDevice() : withOverrides(w.defaultDeviceLocked(), w.settings.device);
}

// ---- the rows ----

using Getter = std::function<bool(World&, Value&)>;
using Setter = std::function<bool(World&, const Value&)>;

struct PropertyRow {
    const char* name;
    Getter get;
    Setter set;  // empty: read-only
};

template <typename Field>
PropertyRow byteRow(const char* name, Field field) {
    return {name,
            [field](World& w, Value& v) {
                v = static_cast<double>(field(w.settings));
                return true;
            },
            [field](World& w, const Value& v) {
                const std::optional<std::uint8_t> byte = asByte(v);
                if (byte) {
                    field(w.settings) = *byte;
                }
                return byte.has_value();
            }};
}

template <typename Field>
PropertyRow flagRow(const char* name, Field field) {
    return {name,
            [field](World& w, Value& v) {
                v = field(w.settings) ? 1.0 : 0.0;
                return true;
            },
            [field](World& w, const Value& v) {
                const std::optional<double> number = asNumber(v);
                if (number) {
                    field(w.settings) = *number != 0.0;
                }
                return number.has_value();
            }};
}

template <typename Field>
PropertyRow integerRow(const char* name, Field field, std::int64_t low, std::int64_t high) {
    return {name,
            [field](World& w, Value& v) {
                v = static_cast<double>(field(w.settings));
                return true;
            },
            [field, low, high](World& w, const Value& v) {
                const std::optional<std::int64_t> whole = asInteger(v, low, high);
                if (whole) {
                    field(w.settings) = static_cast<int>(*whole);
                }
                return whole.has_value();
            }};
}

template <typename Field>
PropertyRow numberRow(const char* name, Field field, double low, double high) {
    return {name,
            [field](World& w, Value& v) {
                v = field(w.settings);
                return true;
            },
            [field, low, high](World& w, const Value& v) {
                const std::optional<double> number = asNumber(v);
                if (!number || *number < low || *number > high) {
                    return false;
                }
                field(w.settings) = *number;
                return true;
            }};
}

template <typename Field>
PropertyRow unsignedRow(const char* name, Field field) {
    return {name,
            [field](World& w, Value& v) {
                v = field(w.settings);
                return true;
            },
            [field](World& w, const Value& v) {
                const std::optional<std::uint64_t> whole = asUnsigned64(v);
                if (whole) {
                    field(w.settings) = *whole;
                }
                return whole.has_value();
            }};
}

template <typename Field>
PropertyRow textRow(const char* name, Field field) {
    return {name,
            [field](World& w, Value& v) {
                v = field(w.settings);
                return true;
            },
            [field](World& w, const Value& v) {
                const auto* text = std::get_if<std::string>(&v);
                if (text == nullptr || text->size() > kMaxText || text->find('\0') != std::string::npos) {
                    return false;
                }
                field(w.settings) = *text;
                return true;
            }};
}

// A device record every device reports instead of its own, until cleared with
// an empty list; reads give what the current device reports.
template <typename Override, typename Reported, typename Parse, typename Show>
PropertyRow overrideRow(const char* name, Override override, Reported reported, Parse parse, Show show) {
    return {name,
            [reported, show](World& w, Value& v) {
                v = show(reported(currentDevice(w)));
                return true;
            },
            [override, parse](World& w, const Value& v) {
                auto& slot = override(w.settings.device);
                if (isClear(v)) {
                    slot.reset();
                } else {
                    const auto parsed = parse(v);
                    if (!parsed) {
                        return false;
                    }
                    slot = *parsed;
                }
                w.publishOverridesLocked();
                return true;
            }};
}

const auto kShowByte = [](std::uint8_t byte) {
    return Value(static_cast<double>(byte));
};
const auto kShowTriple = [](const std::array<std::uint8_t, 3>& bytes) {
    return listOf(bytes);
};

PropertyRow byteOverride(const char* name, std::optional<std::uint8_t> DeviceOverrides::*override,
                         std::uint8_t RosterDevice::*field) {
    return overrideRow(
        name, [override](DeviceOverrides & o) -> auto& { return o.*override; },
        [field](const RosterDevice& d) { return d.*field; }, asByte, kShowByte);
}

PropertyRow tripleOverride(const char* name, std::optional<std::array<std::uint8_t, 3>> DeviceOverrides::*override,
                           std::array<std::uint8_t, 3> RosterDevice::*field) {
    return overrideRow(
        name, [override](DeviceOverrides & o) -> auto& { return o.*override; },
        [field](const RosterDevice& d) { return d.*field; }, asTriple, kShowTriple);
}

// The newest manager's value, or an empty list without one.
template <typename Read>
PropertyRow managerRow(const char* name, Read read) {
    return {name,
            [read](World& w, Value& v) {
                const std::shared_ptr<SimManager> manager = w.latestLocked();
                v = manager ? read(*manager) : Value(std::vector<double>{});
                return true;
            },
            nullptr};
}

template <typename Pick>
PropertyRow electrodeListRow(const char* name, Pick pick) {
    return managerRow(name, [pick](SimManager& m) {
        const ChannelSettings settings = m.channelSettings();
        const std::uint8_t electrodes = m.reportedDevice().electrode_count;
        const auto& values = pick(settings);
        return Value(std::vector<double>(values.begin(), values.begin() + electrodes));
    });
}

template <typename Pick>
PropertyRow lastCallRow(const char* name, Pick pick) {
    return managerRow(name, [pick](SimManager& m) {
        const std::optional<SetterCall> call = pick(m.lastSetterCalls());
        return call ? Value(std::vector<double>{static_cast<double>(call->channel), static_cast<double>(call->value)})
                    : Value(std::vector<double>{});
    });
}

std::vector<PropertyRow> makeRows() {
    using S = Settings;
    using D = DeviceOverrides;
    using R = RosterDevice;
    std::vector<PropertyRow> rows;

    // Core records.
    rows.push_back({"core_version",
                    [](World& w, Value& v) {
                        v = listOf(w.settings.core.version);
                        return true;
                    },
                    [](World& w, const Value& v) {
                        const auto triple = asTriple(v);
                        if (triple) {
                            w.settings.core.version = *triple;
                            w.version = CoreVersion{(*triple)[0], (*triple)[1], (*triple)[2]};
                        }
                        return triple.has_value();
                    }});
    rows.push_back(unsignedRow(
        "config_log_buffer_size", [](S & s) -> auto& { return s.core.logBufferSize; }));
    rows.push_back(textRow(
        "config_log_path", [](S & s) -> auto& { return s.core.logPath; }));
    rows.push_back(byteRow(
        "config_log_level", [](S & s) -> auto& { return s.core.logLevel; }));
    rows.push_back(byteRow(
        "config_append_logs", [](S & s) -> auto& { return s.core.appendLogs; }));
    rows.push_back(byteRow(
        "config_timestamps_enabled", [](S & s) -> auto& { return s.core.timestampsEnabled; }));
    rows.push_back(byteRow(
        "config_autoflush", [](S & s) -> auto& { return s.core.autoflush; }));
    rows.push_back(byteRow(
        "config_thread_ids_enabled", [](S & s) -> auto& { return s.core.threadIdsEnabled; }));
    rows.push_back(unsignedRow(
        "config_chunk_size", [](S & s) -> auto& { return s.core.chunkSize; }));
    rows.push_back(byteRow(
        "config_enable_logs", [](S & s) -> auto& { return s.core.enableLogs; }));
    rows.push_back(textRow(
        "config_update_path", [](S & s) -> auto& { return s.core.updatePath; }));
    rows.push_back(byteRow(
        "config_adapter_index", [](S & s) -> auto& { return s.core.adapterIndex; }));
    rows.push_back(integerRow(
        "scan_duration_ms", [](S & s) -> auto& { return s.core.scanDurationMs; }, 0, 60000));

    // Device records, laid over every device.
    rows.push_back(byteOverride("model", &D::model, &R::model));
    rows.push_back(tripleOverride("hardware_version", &D::hardwareVersion, &R::hardware_version));
    rows.push_back(tripleOverride("firmware_version", &D::firmwareVersion, &R::firmware_version));
    rows.push_back(overrideRow(
        "serial_number", [](D & o) -> auto& { return o.serialNumber; }, [](const R& d) { return d.serial_number; },
        asUnsigned64, [](std::uint64_t n) { return Value(n); }));
    rows.push_back(overrideRow(
        "samples_per_packet", [](D & o) -> auto& { return o.samplesPerPacket; },
        [](const R& d) { return d.samples_per_packet; },
        [](const Value& v) {
            const auto whole =
                asInteger(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
            return whole ? std::optional<std::int32_t>(static_cast<std::int32_t>(*whole)) : std::nullopt;
        },
        [](std::int32_t n) { return Value(static_cast<double>(n)); }));
    rows.push_back(byteOverride("electrode_count", &D::electrodeCount, &R::electrode_count));
    rows.push_back(byteOverride("has_accel", &D::hasAccel, &R::has_accel));
    rows.push_back(byteOverride("has_gyro", &D::hasGyro, &R::has_gyro));
    rows.push_back(byteOverride("is_bipolar", &D::isBipolar, &R::is_bipolar));
    rows.push_back({"frequency_code",
                    [](World& w, Value& v) {
                        const std::shared_ptr<SimManager> manager = w.latestLocked();
                        v = static_cast<double>(manager ? manager->frequencyCode()
                                                        : w.settings.device.frequencyCode.value_or(kDefaultRateCode));
                        return true;
                    },
                    [](World& w, const Value& v) {
                        if (isClear(v)) {
                            w.settings.device.frequencyCode.reset();
                        } else if (const auto byte = asByte(v)) {
                            w.settings.device.frequencyCode = *byte;
                        } else {
                            return false;
                        }
                        w.publishOverridesLocked();
                        return true;
                    }});
    rows.push_back({"channel_types",
                    [](World& w, Value& v) {
                        const std::shared_ptr<SimManager> manager = w.latestLocked();
                        if (manager) {
                            const std::uint8_t* types = nullptr;
                            std::uint64_t count = 0;
                            manager->channelTypes(&types, &count);
                            v = listOf(std::vector<std::uint8_t>(types, types + count));
                        } else {
                            const auto layout =
                                makeChannelLayout(currentDevice(w), ChannelSettings{}, w.settings.device.channelTypes);
                            v = listOf(layout->types);
                        }
                        return true;
                    },
                    [](World& w, const Value& v) {
                        if (isClear(v)) {
                            w.settings.device.channelTypes.reset();
                        } else if (const auto bytes = asByteList(v)) {
                            w.settings.device.channelTypes = *bytes;
                        } else {
                            return false;
                        }
                        w.publishOverridesLocked();
                        return true;
                    }});

    // Battery.
    rows.push_back(numberRow(
        "battery_level", [](S & s) -> auto& { return s.battery.level; }, 0.0, 255.0));
    rows.push_back(byteRow(
        "charger_connected", [](S & s) -> auto& { return s.battery.chargerConnected; }));
    rows.push_back(byteRow(
        "charging", [](S & s) -> auto& { return s.battery.charging; }));
    rows.push_back(numberRow(
        "battery_drain_per_hour", [](S & s) -> auto& { return s.battery.drainPercentPerHour; }, 0.0, 360000.0));

    // Connect behaviour.
    rows.push_back(integerRow(
        "connect_delay_ms", [](S & s) -> auto& { return s.connect.delayMs; }, 0, 3600000));
    rows.push_back(integerRow(
        "connect_callback_delay_ms", [](S & s) -> auto& { return s.connect.callbackDelayMs; }, -1, 3600000));
    rows.push_back(byteRow(
        "connect_result", [](S & s) -> auto& { return s.connect.result; }));
    rows.push_back(flagRow(
        "connect_callback", [](S & s) -> auto& { return s.connect.callback; }));
    rows.push_back(flagRow(
        "connect_comes_up", [](S & s) -> auto& { return s.connect.comesUp; }));

    // Stream behaviour and signal.
    rows.push_back(integerRow(
        "stream_start_delay_ms", [](S & s) -> auto& { return s.stream.startDelayMs; }, 0, 3600000));
    rows.push_back(integerRow(
        "stream_stop_delay_ms", [](S & s) -> auto& { return s.stream.stopDelayMs; }, 0, 3600000));
    rows.push_back(flagRow(
        "stream_starts", [](S & s) -> auto& { return s.stream.starts; }));
    rows.push_back(flagRow(
        "stream_stops", [](S & s) -> auto& { return s.stream.stops; }));
    rows.push_back(unsignedRow(
        "seed", [](S & s) -> auto& { return s.signal.seed; }));
    rows.push_back(numberRow(
        "line_frequency_hz", [](S & s) -> auto& { return s.signal.lineFrequencyHz; }, 1.0, 1000.0));
    rows.push_back(flagRow(
        "calibrating", [](S & s) -> auto& { return s.calibrating; }));

    // Chunk deliveries against removals of the callback.
    rows.push_back(flagRow(
        "chunk_removal_waits", [](S & s) -> auto& { return s.delivery.chunkRemovalWaits; }));
    rows.push_back(integerRow(
        "chunk_delivery_delay_ms", [](S & s) -> auto& { return s.delivery.chunkDeliveryDelayMs; }, 0, 60000));
    rows.push_back(integerRow(
        "channel_types_delay_ms", [](S & s) -> auto& { return s.delivery.channelTypesDelayMs; }, 0, 60000));

    // Read-only: what the newest manager has been told.
    rows.push_back(managerRow("connected_device", [](SimManager& m) { return Value(m.deviceName()); }));
    rows.push_back(electrodeListRow(
        "channel_enabled", [](const ChannelSettings& c) -> auto& { return c.enabled; }));
    rows.push_back(electrodeListRow(
        "channel_gain", [](const ChannelSettings& c) -> auto& { return c.gainMode; }));
    rows.push_back(electrodeListRow(
        "channel_bias", [](const ChannelSettings& c) -> auto& { return c.bias; }));
    rows.push_back(lastCallRow("last_channel_enabled", [](const LastSetterCalls& c) { return c.enabled; }));
    rows.push_back(lastCallRow("last_channel_gain", [](const LastSetterCalls& c) { return c.gain; }));
    rows.push_back(lastCallRow("last_channel_bias", [](const LastSetterCalls& c) { return c.bias; }));
    rows.push_back(
        managerRow("config_loads", [](SimManager& m) { return Value(static_cast<double>(m.configLoads())); }));
    rows.push_back({"pending_callbacks",
                    [](World& w, Value& v) {
                        v = static_cast<double>(w.timer.pendingCallbacks());
                        return true;
                    },
                    nullptr});
    rows.push_back({"stale_handle_calls",
                    [](World& w, Value& v) {
                        v = static_cast<double>(w.staleHandleCalls.load());
                        return true;
                    },
                    nullptr});
    rows.push_back({"chunks_delivered_total",
                    [](World& w, Value& v) {
                        v = static_cast<double>(w.chunksDeliveredTotal.load());
                        return true;
                    },
                    nullptr});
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
