// Control interface of the simulated device SDK, for tests and for the vx_sim
// MEX file. The simulated SDK (libvxcore) exports these next to the SDK's own
// C functions, so a test and the gateway share one simulated SDK per process.
//
// Every function here is thread-safe and may be called from any thread, but
// never from inside an SDK callback unless its comment says so.
#ifndef VXSIM_CONTROL_H
#define VXSIM_CONTROL_H

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "vxcore.h"

#if defined(_WIN32)
#if defined(VXCORE_BUILDING_LIBRARY)
#define VXSIM_API __declspec(dllexport)
#else
#define VXSIM_API __declspec(dllimport)
#endif
#else
#define VXSIM_API __attribute__((visibility("default")))
#endif

namespace vxsim {

// What an SDK function does instead of its normal work, until cleared.
enum class FaultKind {
    None,        // behave normally
    Status,      // return `status` (functions that return a status or byte)
    Null,        // return a null pointer (functions that return a pointer)
    ThrowStd,    // throw std::runtime_error(text)
    ThrowOther,  // throw a value not derived from std::exception
};

struct Fault {
    FaultKind kind = FaultKind::None;
    unsigned status = 0;
    std::string text;
};

// Back to the default simulated world: default roster and device behaviour,
// no faults, empty call log, core closed. Live managers are stopped and
// forgotten (their handles must not be used afterwards).
VXSIM_API void reset();

// The names of the SDK functions called since the last takeCalls() or reset(),
// oldest first; the log is emptied.
VXSIM_API std::vector<std::string> takeCalls();
// The same without emptying the log.
VXSIM_API std::vector<std::string> peekCalls();

// Makes `function` (an SDK function name such as "vx_core_scan") misbehave
// as `fault` says on every later call. Returns false for an unknown name or a
// kind that function cannot show (a status of a void function, for example).
VXSIM_API bool setFault(const std::string& function, const Fault& fault);
VXSIM_API void clearFault(const std::string& function);
VXSIM_API void clearFaults();

// Device properties and behaviour. Values are numbers, texts or number lists;
// unsigned 64-bit values (serial numbers) keep all their bits. The names and
// their meaning are listed in sim/README.md. Returns false for an unknown name
// or a value of the wrong shape.
using Value = std::variant<double, std::uint64_t, std::string, std::vector<double>>;
VXSIM_API bool set(const std::string& name, const Value& value);
// Returns false for an unknown name.
VXSIM_API bool get(const std::string& name, Value& value);
// Every property name that set/get take, in a stable order.
VXSIM_API std::vector<std::string> propertyNames();

// The most recently created manager that has not been freed, or null.
VXSIM_API VxEegManager* latestManager();
// Forces what a manager reports through vx_eeg_manager_is_connected and
// vx_eeg_manager_is_streaming, whatever the simulated device does; used to put
// a manager into a state without going through connect or start.
VXSIM_API void forceConnected(VxEegManager* manager, bool connected);
VXSIM_API void forceStreaming(VxEegManager* manager, bool streaming);

// One channel of a chunk delivered on demand: its type code as the type query
// reports it, and its raw sample bytes (null pointer when `null_pointer`).
struct PushChannel {
    std::uint8_t type_code = VX_CHANNEL_FLOAT64;
    std::vector<unsigned char> bytes;
    bool null_pointer = false;
};
// Delivers one chunk through the chunk callback registered on `manager` (null:
// the latest manager), on a thread of the simulated SDK's own, and returns once
// the callback has returned. While it runs, the type query reports the types
// of `channels`. Returns false when no callback is registered.
VXSIM_API bool pushChunk(const std::vector<PushChannel>& channels, std::uint64_t samples_per_channel,
                         VxEegManager* manager = nullptr);

// Number of chunk callbacks delivered so far on `manager` (null: the latest),
// by the stream thread and by pushChunk together.
VXSIM_API std::uint64_t chunksDelivered(VxEegManager* manager = nullptr);

// ---- The devices in range, lost links, pending callbacks, names ----

// One headset in range: what vx_core_scan lists and vx_eeg_manager_connect
// finds by name (or MAC address), with the records the device reports.
struct RosterDevice {
    std::string name;
    std::string mac_address;
    bool null_name = false;         // the scan entry's name pointer is null
    bool null_mac_address = false;  // the scan entry's MAC pointer is null
    std::uint8_t model = 0;
    std::array<std::uint8_t, 3> hardware_version{};
    std::array<std::uint8_t, 3> firmware_version{};
    std::uint64_t serial_number = 0;
    std::int32_t samples_per_packet = 0;
    std::uint8_t electrode_count = 0;
    std::uint8_t has_accel = 0;  // boolean bytes, reported as given
    std::uint8_t has_gyro = 0;
    std::uint8_t is_bipolar = 0;
};

// The devices in range, in scan order; reset() restores the default roster.
VXSIM_API std::vector<RosterDevice> roster();
VXSIM_API void setRoster(const std::vector<RosterDevice>& devices);
// A device of the given model as the default roster describes that model
// (records, features, packet size), with a name and MAC address of its own.
VXSIM_API RosterDevice modelDevice(std::uint8_t model);

// The headset drops its link (out of range, switched off): the stream ends,
// the manager reports not connected, and the disconnect callback registered
// on it is called on an SDK thread. Returns false without a live manager.
VXSIM_API bool dropConnection(VxEegManager* manager = nullptr);

// Waits until no connect-completion or disconnect callback is scheduled or
// running. Returns false when `timeout_ms` passed first.
VXSIM_API bool waitForCallbacks(int timeout_ms);
// Connect-completion and disconnect callbacks scheduled but not yet made.
VXSIM_API std::uint64_t pendingCallbacks();

// ---- What a real SDK never tells: when a sample was taken on the host ----

// Where one sample lies on the host's clocks; `known` false (and NaNs) when
// the manager has no stream that began streaming.
struct SampleTime {
    bool known = false;
    double steady_s = 0.0;  // std::chrono::steady_clock, seconds since its epoch
    double system_s = 0.0;  // std::chrono::system_clock, seconds since the Unix epoch
};
// The host time at which sample `sample` (the stream's counter value; any
// real number, so fractions and samples yet to come are placed too) of the
// stream started last on `manager` (null: the latest manager) was taken,
// drift included. The stream's origin (sample 0) is the moment it began
// streaming; its system time is the system clock read then, and later
// samples are placed from it on the steady clock.
VXSIM_API SampleTime sampleHostTime(double sample, VxEegManager* manager = nullptr);

// Whether `name` is a property that set() can write (read-only ones report
// what the simulated SDK has been told).
VXSIM_API bool propertyWritable(const std::string& name);

// Every SDK function name setFault takes, in the order of the SDK's interface.
VXSIM_API std::vector<std::string> sdkFunctionNames();

// ---- The world's schedule: timed happenings on the stream's clock ----

// One row of the schedule: at `time_s` seconds after its origin (the first
// stream that begins streaming once the schedule is set), `what` happens:
//   "link_lost"  numbers {back_after_s} (none, or Inf: never back): the link
//                drops and the device is out of range until then
//   "stall"      {seconds}: the radio holds every packet that long
//   "bunch"      {packets, seconds}: packets handed over that many at a time
//   "battery"    {level}: the battery falls (or rises) to that percent
//   "contact"    {electrode (from 1)}, text "good" | "poor" | "off" | "flat"
//   "power_off"  the device switches off: the link drops, never back
struct Happening {
    double time_s = 0.0;
    std::string what;
    std::vector<double> numbers;
    std::string text;
};
// A row as it was applied: `applied` once its time came, with when it
// really took effect (seconds since the origin and on the steady clock) and,
// where it touches the samples, the position of the first sample it changed
// in the stream running then (NaN otherwise); `detail` says what it did.
struct HappeningReport {
    Happening row;
    bool applied = false;
    double applied_s = 0.0;
    double applied_clock_s = 0.0;
    double sample = 0.0;
    std::string detail;
};
// Replaces the schedule (an empty list clears it). False, with the reason in
// `error`, for an unknown happening or parameters it does not take; then
// nothing changes. The simulator's own thread applies each row at its time.
VXSIM_API bool setSchedule(const std::vector<Happening>& rows, std::string& error);
// The rows in time order, with what became of each.
VXSIM_API std::vector<HappeningReport> scheduleReport();
// The schedule's origin on the steady clock (s), NaN before it has one.
VXSIM_API double scheduleOrigin();

// Every stream that began streaming since the last reset, oldest first:
// the truth of where its samples lie (sample k at origin + k / host rate)
// and how many it delivered to the chunk callback.
struct StreamTruth {
    std::uint64_t manager = 0;
    double origin_clock_s = 0.0;  // steady clock
    double origin_unix_s = 0.0;   // system clock
    double host_rate_hz = 0.0;
    double rate_hz = 0.0;
    std::uint64_t samples_delivered = 0;
    double end_clock_s = 0.0;  // NaN while it streams
};
VXSIM_API std::vector<StreamTruth> streamHistory();

}  // namespace vxsim

#endif  // VXSIM_CONTROL_H
