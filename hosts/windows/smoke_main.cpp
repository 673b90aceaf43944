// vx_windows_smoke: loads the Windows build of vx_core_mex with LoadLibrary
// and drives it through the whole command set as MATLAB code would, against
// the simulated headset of vxcore.dll. One line per check, then
// "N passed, N failed"; exits non-zero when a check failed.
// Usage: vx_windows_smoke PATH\vx_core_mex.mexw64
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "callback_relay/vx_callback_relay.h"
#include "module_exports.h"
#include "smoke_report.h"
#include "standin/host.h"
#include "vxcore.h"
#include "vxsim/control.h"

#include <windows.h>

namespace {

using smoke::Findings;
using standin::Array;
using standin::CallResult;

const char* const kDevice = "TERN-3F1A";  // first in range: 4 electrodes, accelerometer, 250/500 Hz

using Fields = std::vector<std::pair<std::string, Array>>;

// Ends the recursion once every name and value has been used.
void addFields(Fields&) {}
// Takes one name and one value per step and recurses on the rest, so fields keep the order of the
// arguments. An odd number of arguments matches neither overload and does not compile.
template <typename... Rest>
void addFields(Fields& fields, const char* name, Array value, Rest&&... rest) {
    fields.emplace_back(name, std::move(value));
    addFields(fields, std::forward<Rest>(rest)...);
}

// A 1-by-1 payload struct: payload("rate_hz", standin::makeDouble(500), ...).
template <typename... NamesAndValues>
Array payload(NamesAndValues&&... namesAndValues) {
    Fields fields;
    addFields(fields, std::forward<NamesAndValues>(namesAndValues)...);
    return standin::makeStruct(std::move(fields));
}

// What the simulated SDK reports for one of its properties.
vxsim::Value simProperty(const std::string& name) {
    // An unknown name throws, so a misspelled property cannot pass as an empty value in a
    // comparison.
    vxsim::Value value;
    if (!vxsim::get(name, value)) throw std::invalid_argument("the simulated SDK has no property " + name);
    return value;
}

// Runs the checks in a fixed order on one loaded module and one simulated SDK. Each stage relies
// on what the earlier ones left behind, such as the open core, the connection, the disabled
// channel and the running stream, so checks cannot be reordered or dropped on their own.
class Smoke {
public:
    Smoke(smoke::SmokeReport& report, std::string path) : report_(report), path_(std::move(path)) {}

    // Every later stage goes through module_, which is null if the load threw, so a failed load
    // ends the run here.
    void run() {
        if (!loadsAsMatlabLoadsIt()) return;
        lifecycleBeforeConnect();
        sdkExceptionsCrossTheDllBoundary();
        deviceConnectionAndControl();
        streaming();
        annotations();
        failuresAndRelease();
        clearAndReload();
    }

private:
    // Sends one command and asks for one output. The inputs are raw pointers: `name` owns the
    // command text until the call returns, and the caller keeps owning `body`. A null body sends
    // the command name alone.
    CallResult call(const std::string& command, const Array& body = nullptr) {
        Array name = standin::makeChar(command);
        std::vector<const mxArray*> inputs{name.get()};
        if (body) inputs.push_back(body.get());
        return module_->call(1, inputs);
    }

    // Reads the exports first, which loads and frees the file, and then loads it for the rest of
    // the run. Only the second check decides the return value: a wrong version number is reported,
    // but the other checks still run.
    bool loadsAsMatlabLoadsIt() {
        report_.check("vx_core_mex.mexw64 exports mexFunction and the API version query", [&](Findings& f) {
            const smoke::ModuleExports exports = smoke::readModuleExports(path_);
            f.equal("the load error", exports.loadError, std::string());
            f.isTrue("mexFunction is exported", exports.hasMexFunction);
            f.isTrue("mexfilerequiredapiversion is exported", exports.hasVersionQuery);
            f.equal("the release built for", exports.builtRelease, std::uint32_t{0x2025B});
            f.equal("the target API version", exports.targetApiVersion, std::uint32_t{0x08000000});
        });
        return report_.check("standin::Module loads it with its DLLs", [&](Findings& f) {
            module_ = std::make_unique<standin::Module>(path_);
            f.isTrue("the module is loaded", module_->loaded());
        });
    }

    // The order matters: "status" and "scan" must see the module before "init" has opened the
    // core, and "init" leaves it open for the stages that follow.
    void lifecycleBeforeConnect() {
        report_.check("status before init", [&](Findings& f) {
            // The result stays in a named variable while `s` is in use, because `s` is a raw
            // pointer and the result's outputs own the arrays.
            CallResult r = call("status");
            const mxArray* s = f.answer(r);
            f.fieldsAre(s, {"backend", "backend_variant", "connected", "core_initialized", "manager_present", "mode",
                            "streaming"});
            f.text(s, "backend", "vexora-matlab-api");
            f.text(s, "backend_variant", "mex");
            f.flag(s, "core_initialized", false);
            f.flag(s, "connected", false);
            f.text(s, "mode", "persistent");
        });
        report_.check("scan lists the simulated headsets and closes its temporary core", [&](Findings& f) {
            CallResult r = call("scan");
            const mxArray* s = f.answer(r);
            f.fieldsAre(s, {"devices"});
            const mxArray* devices = smoke::at(s, "devices");
            // The devices come as one struct array with an element per headset, so its element
            // count must match the simulator's roster.
            f.equal("devices found", standin::numel(devices), vxsim::roster().size());
            f.fieldsAre(devices, {"name", "mac_address"});
            f.equal("first device", standin::text(standin::field(devices, "name", 0)), std::string(kDevice));
            f.equal("its MAC address", standin::text(standin::field(devices, "mac_address", 0)),
                    std::string("C4:7D:2E:10:3F:1A"));
            // Asks again after the scan: a core that the scan had left open would show up here as
            // initialized.
            CallResult status = call("status");
            f.flag(f.answer(status), "core_initialized", false);
        });
        report_.check("init opens the core and locks the MEX file", [&](Findings& f) {
            CallResult r = call("init");
            const mxArray* s = f.answer(r);
            f.fieldsAre(s, {"backend", "backend_variant", "config", "core_version", "mode"});
            f.text(s, "core_version.text", "2.7.1");
            f.text(s, "config.log_path", "vxcore.log");
            f.number(s, "config.chunk_size", 25);
            f.flag(s, "config.append_logs", true);
            // Exactly 1 also shows that the earlier "status" and "scan" calls left no lock behind.
            // "close" has to bring it back to 0 before a clear can unload the module.
            f.equal("the lock count", standin::lockCount(), 1);
        });
    }

    // vxcore.dll throws, the gateway catches: both must use one C++ runtime.
    void sdkExceptionsCrossTheDllBoundary() {
        report_.check("a std::exception thrown in vxcore.dll is reported by the gateway", [&](Findings& f) {
            // The fault's text "x" has to come back at the end of the gateway's message, which
            // shows that what() was read across the DLL boundary.
            vxsim::setFault("vx_core_scan", {vxsim::FaultKind::ThrowStd, 0, "x"});
            CallResult r = call("scan");
            // Cleared before the result is judged, so the fault cannot leak into the next check
            // whatever this one finds.
            vxsim::clearFaults();
            f.failedWith(r, "vexora:sdk:nativeException", "vx_core_scan threw native exception: x");
        });
        report_.check("a non-standard exception thrown in vxcore.dll is reported by the gateway", [&](Findings& f) {
            // This exception offers no what() text, so the expected message names only the SDK
            // function.
            vxsim::setFault("vx_core_scan", {vxsim::FaultKind::ThrowOther, 0, ""});
            CallResult r = call("scan");
            vxsim::clearFaults();
            f.failedWith(r, "vexora:sdk:nativeException", "vx_core_scan threw an unknown native exception.");
        });
        report_.check("vxcore.dll and its callers share one C++ runtime", [&](Findings& f) {
            // With a runtime of its own in each module (-static), the throw in
            // vxcore.dll and the catch here are counted by different copies:
            // the exception still arrives, but std::uncaught_exceptions() reads -1.
            vxsim::setFault("vx_core_scan", {vxsim::FaultKind::ThrowStd, 0, "counted"});
            std::string caught;
            int uncaught = 0;
            try {
                // Called straight from this executable, without the gateway in between, so the
                // catch below is the only one involved.
                const ScanEntry* list = nullptr;
                std::uint64_t count = 0;
                vx_core_scan(&list, &count);
            } catch (const std::runtime_error& error) {
                // The text doubles as proof that the handler ran: `uncaught` starts at 0, so its
                // comparison alone would also pass if nothing had been thrown.
                caught = error.what();
                // An exception counts as caught once its handler is entered, so with a shared
                // runtime the value here is already 0.
                uncaught = std::uncaught_exceptions();
            }
            vxsim::clearFaults();
            f.equal("the text caught", caught, std::string("counted"));
            f.equal("std::uncaught_exceptions() inside the handler", uncaught, 0);
            f.equal("std::uncaught_exceptions() after it", std::uncaught_exceptions(), 0);
        });
    }

    // Connects and then reads and changes the device's settings. streaming() depends on three
    // results: the connection, channel 1 switched off and the rate of 500 Hz.
    void deviceConnectionAndControl() {
        // The device comes up on the SDK's timer thread after connect has
        // returned: the gateway's worker thread and its 100 ms poll must run.
        vxsim::set("connect_delay_ms", 250.0);
        // The 250 ms delay is longer than two polls of 100 ms, so a connect that looked only once,
        // right away, would not find the device up yet.
        report_.check("connect waits for the simulated headset to come up", [&](Findings& f) {
            CallResult r = call("connect", payload("device_name", standin::makeChar(kDevice)));
            const mxArray* s = f.answer(r);
            f.fieldsAre(s, {"connected", "device_features", "device_info", "device_name", "incompatible_stream",
                            "message", "status", "status_name"});
            f.flag(s, "connected", true);
            f.number(s, "status", 0);
            f.text(s, "status_name", "success");
            f.text(s, "message", "Connected successfully.");
            f.text(s, "device_name", kDevice);
            f.text(s, "device_info.device_model.name", "TERN");
            f.number(s, "device_features.electrode_count", 4);
            // Asks the simulator rather than the gateway, so a gateway that merely echoed the
            // requested name would not pass.
            f.equal("the device the SDK connected", std::get<std::string>(simProperty("connected_device")),
                    std::string(kDevice));
        });
        report_.check("is_connected", [&](Findings& f) {
            CallResult r = call("is_connected");
            const mxArray* s = f.answer(r);
            f.fieldsAre(s, {"connected"});
            f.flag(s, "connected", true);
        });
        report_.check("get_device_info", [&](Findings& f) {
            CallResult r = call("get_device_info");
            const mxArray* s = f.answer(r);
            // The answer wraps the details in one nested struct. Field lists are compared on that
            // inner struct, while the dotted paths below start from the answer itself.
            f.fieldsAre(smoke::at(s, "device_info"),
                        {"device_model", "firmware_version", "hardware_version", "sample_per_packet", "serial_number"});
            f.number(s, "device_info.device_model.value", 0);
            f.text(s, "device_info.firmware_version.text", "3.6.1");
            f.text(s, "device_info.hardware_version.text", "1.2.0");
            f.number(s, "device_info.sample_per_packet", 25);
            // Larger than 2147483647, the limit of a signed 32-bit integer, so a conversion
            // through such a type would show here. A double holds it exactly.
            f.number(s, "device_info.serial_number", 3101200417.0);
        });
        report_.check("get_device_features", [&](Findings& f) {
            CallResult r = call("get_device_features");
            const mxArray* s = f.answer(r);
            f.fieldsAre(smoke::at(s, "device_features"), {"electrode_count", "has_accel", "has_gyro", "is_bipolar"});
            f.number(s, "device_features.electrode_count", 4);
            f.flag(s, "device_features.has_accel", true);
            f.flag(s, "device_features.has_gyro", false);
            f.flag(s, "device_features.is_bipolar", false);
        });
        report_.check("get_battery_info", [&](Findings& f) {
            CallResult r = call("get_battery_info");
            const mxArray* s = f.answer(r);
            f.fieldsAre(smoke::at(s, "battery_info"), {"is_charger_connected", "is_charging", "level"});
            f.number(s, "battery_info.level", 87);
            f.flag(s, "battery_info.is_charging", false);
        });
        report_.check("set_channel_enabled reaches the device", [&](Findings& f) {
            CallResult r = call("set_channel_enabled",
                                payload("channel_id", standin::makeDouble(1), "enabled", standin::makeLogical(false)));
            const mxArray* s = f.answer(r);
            f.fieldsAre(s, {"channel_id", "enabled"});
            f.number(s, "channel_id", 1);
            f.flag(s, "enabled", false);
            // The simulator keeps the last request as channel and state, so channel 1 switched off
            // reads {1, 0}. The channel stays off, and the stream later has one electrode row
            // fewer.
            f.isTrue("the SDK received channel 1 off",
                     std::get<std::vector<double>>(simProperty("last_channel_enabled")) == std::vector<double>{1, 0});
        });
        report_.check("set_channel_gain", [&](Findings& f) {
            CallResult r = call("set_channel_gain",
                                payload("channel_id", standin::makeDouble(2), "gain_mode", standin::makeDouble(3)));
            const mxArray* s = f.answer(r);
            f.fieldsAre(s, {"channel_id", "gain_mode"});
            // The 3 that was sent is a mode number and not a factor: the answer pairs it with the
            // name "X6".
            f.text(s, "gain_mode.name", "X6");
            f.number(s, "gain_mode.value", 3);
        });
        report_.check("set_channel_bias", [&](Findings& f) {
            CallResult r = call("set_channel_bias",
                                payload("channel_id", standin::makeDouble(2), "polarity", standin::makeLogical(true)));
            const mxArray* s = f.answer(r);
            f.fieldsAre(s, {"channel_id", "polarity"});
            // The polarity goes in as a logical and comes back as a name and a number: true
            // becomes "BOTH" with value 1.
            f.text(s, "polarity.name", "BOTH");
            f.number(s, "polarity.value", 1);
        });
        report_.check("load_config", [&](Findings& f) {
            CallResult r = call("load_config");
            const mxArray* s = f.answer(r);
            f.fieldsAre(s, {"loaded"});
            f.flag(s, "loaded", true);
            // A count of exactly 1 shows that this command loaded the configuration once and that
            // nothing before it did.
            f.equal("loads the SDK counted", std::get<double>(simProperty("config_loads")), 1.0);
        });
        report_.check("set_sample_rate", [&](Findings& f) {
            // The rate lasts beyond this check: start_stream and the chunks' meta data must both
            // report 500 afterwards.
            CallResult r = call("set_sample_rate", payload("rate_hz", standin::makeDouble(500)));
            const mxArray* s = f.answer(r);
            f.fieldsAre(s, {"sample_rate_hz"});
            f.number(s, "sample_rate_hz", 500);
        });
    }

    // The SDK's stream thread delivers chunks into the gateway's queue;
    // read_chunk waits for them on the queue's condition variable.
    void streaming() {
        report_.check("start_stream", [&](Findings& f) {
            // If a chunk holds the configured 25 samples, 64 chunks are 1600 samples, or 3.2 s at
            // 500 Hz. That leaves room for the reads below to expect no dropped chunks.
            CallResult r = call("start_stream", payload("max_buffer_chunks", standin::makeDouble(64)));
            const mxArray* s = f.answer(r);
            f.fieldsAre(s, {"sample_frequency_hz", "started"});
            f.number(s, "sample_frequency_hz", 500);
            f.flag(s, "started", true);
            CallResult streaming = call("is_streaming");
            f.flag(f.answer(streaming), "streaming", true);
        });
        report_.check("read_chunk with a timeout gets continuous samples from the SDK thread", [&](Findings& f) {
            // TERN: 4 electrodes less the one disabled, accelerometer x, y, z, sample counter.
            const std::size_t channels = 3 + 3 + 1;
            // Gathers the counter over all reads, so that the test for gaps also covers the joins
            // between chunks and between calls.
            std::vector<double> counter;
            // Stops at 100 samples, which is 0.2 s of data at 500 Hz. Should nothing arrive, 50
            // reads of 200 ms limit the wait to about 10 s.
            for (int attempt = 0; attempt < 50 && counter.size() < 100; ++attempt) {
                CallResult r = call("read_chunk", payload("timeout_ms", standin::makeDouble(200)));
                const mxArray* s = f.answer(r);
                if (s == nullptr) return;
                // Compared on the first read only, and before `available` is looked at, so the
                // fields must be there even when that read timed out.
                if (attempt == 0)
                    f.fieldsAre(smoke::at(s, "meta"),
                                {"available", "channel_count", "chunk_count", "chunk_sizes", "dropped_chunks",
                                 "received_at", "sample_count", "sample_frequency_hz"});
                // No chunk came within the timeout. That is no failure in itself; it only uses up
                // one attempt.
                if (!standin::logicalValue(smoke::at(s, "meta.available"))) continue;
                const mxArray* data = smoke::at(s, "data");
                const auto samples = static_cast<std::size_t>(standin::scalar(smoke::at(s, "meta.sample_count")));
                f.number(s, "meta.channel_count", static_cast<double>(channels));
                f.size(s, "data", channels, samples);
                f.number(s, "meta.sample_frequency_hz", 500);
                f.number(s, "meta.dropped_chunks", 0);
                // One read may join several chunks, so their sizes together must give the number
                // of samples returned.
                double sizes = 0;
                for (double size : standin::doubles(smoke::at(s, "meta.chunk_sizes"))) sizes += size;
                f.equal("the chunk sizes added up", sizes, static_cast<double>(samples));
                const std::vector<double> values = standin::doubles(data);
                // The data is stored column by column, one column per sample, and the counter is
                // the last of the 7 rows: column 2 has it at index 2 * 7 + 6 = 20. The size test
                // in the condition prevents reading past the end when the shape is wrong.
                for (std::size_t column = 0; column < samples && values.size() == channels * samples; ++column) {
                    counter.push_back(values[column * channels + channels - 1]);
                }
                // Leaves at the first finding, or the same fault could be noted again on each
                // further read.
                if (!f.empty()) return;
            }
            f.isTrue("100 samples arrived (got " + std::to_string(counter.size()) + ")", counter.size() >= 100);
            // Neighbours must differ by exactly 1. The first value is free, since the count need
            // not start at a known number, and only the first jump is noted because one gap is
            // enough to fail. With fewer than two samples the loop does nothing.
            for (std::size_t i = 1; i < counter.size(); ++i) {
                if (counter[i] != counter[i - 1] + 1) {
                    f.note("the sample counter jumps from " + std::to_string(counter[i - 1]) + " to " +
                           std::to_string(counter[i]));
                    break;
                }
            }
            f.isTrue("the SDK delivered chunks", vxsim::chunksDelivered() > 0);
        });
    }

    // Runs while the stream from streaming() is still on. clock_fit is expected to have packets to
    // fit, so stop_stream comes last.
    void annotations() {
        report_.check("annotate", [&](Findings& f) {
            CallResult r = call("annotate", payload("message", standin::makeChar("eyes closed")));
            const mxArray* s = f.answer(r);
            f.fieldsAre(s, {"annotated", "message"});
            f.flag(s, "annotated", true);
            f.text(s, "message", "eyes closed");
            // A second note with a different text, so that the next check can tell the order of
            // the list.
            f.answer(call("annotate", payload("message", standin::makeChar("eyes open"))));
        });
        report_.check("get_annotations lists them in order with the SDK's stamps", [&](Findings& f) {
            CallResult r = call("get_annotations");
            const mxArray* s = f.answer(r);
            f.fieldsAre(s, {"annotations", "timestamps"});
            const mxArray* texts = smoke::at(s, "annotations");
            // The exact count also shows that the list holds nothing but the two notes made above.
            f.equal("annotations", standin::numel(texts), std::size_t{2});
            f.equal("the first", standin::text(standin::cell(texts, 0)), std::string("eyes closed"));
            f.equal("the second", standin::text(standin::cell(texts, 1)), std::string("eyes open"));
            const std::vector<double> stamps = standin::doubles(smoke::at(s, "timestamps"));
            f.equal("timestamps", stamps.size(), std::size_t{2});
            // Microseconds since the Unix epoch: after 2020, increasing.
            f.isTrue("the stamps are microseconds of this decade, increasing",
                     stamps.size() == 2 && stamps[0] > 1.577e15 && stamps[1] > stamps[0]);
        });
        report_.check("clear_annotations", [&](Findings& f) {
            CallResult r = call("clear_annotations");
            const mxArray* s = f.answer(r);
            f.fieldsAre(s, {"cleared"});
            f.flag(s, "cleared", true);
            // Reads the list again instead of relying on the answer, and fixes the shapes of the
            // empty results: 1-by-0 for the texts and 0-by-0 for the stamps.
            CallResult listed = call("get_annotations");
            const mxArray* none = f.answer(listed);
            f.size(none, "annotations", 1, 0);
            f.size(none, "timestamps", 0, 0);
        });
        report_.check("clock_fit ties the stream's counter to the host's steady clock", [&](Findings& f) {
            // Read before the fit but after the stream began, so the time of sample 0 has to lie
            // before it.
            CallResult before = call("clock");
            const double clockBefore = standin::scalar(smoke::at(f.answer(before), "clock_s"));
            CallResult r = call("clock_fit");
            const mxArray* s = f.answer(r);
            f.flag(s, "valid", true);
            f.isTrue("packets were fitted", standin::scalar(smoke::at(s, "packets_used")) > 0);
            // The time of sample 0 on the host's clock. A fit made against some other clock would
            // most likely miss the 60 s window; the window also assumes that the stream began less
            // than a minute ago.
            const double offset = standin::scalar(smoke::at(s, "offset_s"));
            f.isTrue("sample 0 was taken before now, on the same clock",
                     offset < clockBefore && offset > clockBefore - 60.0);
            // Drift may have either sign, hence the absolute value. The limit of 1000 ppm is 0.1
            // percent, or half a sample per second at 500 Hz.
            f.isTrue("a crystal's drift", std::fabs(standin::scalar(smoke::at(s, "drift_ppm"))) < 1000.0);
        });
        report_.check("stop_stream", [&](Findings& f) {
            CallResult r = call("stop_stream");
            const mxArray* s = f.answer(r);
            f.fieldsAre(s, {"drained_chunks", "stopped"});
            f.flag(s, "stopped", true);
            // Asks separately, so the state must really have changed and not only been announced
            // in the answer.
            CallResult streaming = call("is_streaming");
            f.flag(f.answer(streaming), "streaming", false);
        });
    }

    // Starts with the device still connected and the stream stopped. The failing commands come
    // first because they must leave the connection as it was; after that the device and then the
    // core are released.
    void failuresAndRelease() {
        report_.check("an unsupported command fails with its identifier and message", [&](Findings& f) {
            // Differs from the valid "status" only in its capital letter, so this also shows that
            // command names are case-sensitive.
            f.failedWith(call("Status"), "vexora:mex:unsupportedCommand", "Unsupported MEX command: Status.");
        });
        report_.check("a bad payload field fails with the field's name", [&](Findings& f) {
            f.failedWith(call("set_sample_rate", payload("rate_hz", standin::makeChar("x"))),
                         "vexora:mex:invalidArgument", "\"rate_hz\" must be numeric.");
        });
        report_.check(
            "without liblsl, opening the LSL outlet fails clearly and nothing else changes", [&](Findings& f) {
                // Describes a single channel as a 1-by-1 struct. It is moved into the payload
                // below, which then owns it, so `channels` must not be used after the call.
                Array channels = payload("label", standin::makeChar("Counter"), "type", standin::makeChar("MISC"),
                                         "unit", standin::makeChar(""));
                CallResult r = call("lsl_open", payload("name", standin::makeChar("Headset"), "source_id",
                                                        standin::makeChar("smoke"), "sample_frequency_hz",
                                                        standin::makeDouble(500), "channels", std::move(channels)));
                // Compares only the identifier and one part of the message, and puts both in the
                // label so that a different failure can be read from the report.
                f.isTrue("lsl_open fails with vexora:lsl:notFound (got " + r.identifier + ": " + r.message + ")",
                         r.failed && r.identifier == "vexora:lsl:notFound" &&
                             r.message.find("tried lsl.dll") != std::string::npos);
                CallResult status = call("lsl_status");
                const mxArray* s = f.answer(status);
                f.flag(s, "library_loaded", false);
                f.flag(s, "outlet_open", false);
                // The failed outlet must not have cost the device its connection, which the next
                // check still needs.
                f.flag(f.answer(call("is_connected")), "connected", true);
            });
        report_.check("disconnect", [&](Findings& f) {
            CallResult r = call("disconnect");
            const mxArray* s = f.answer(r);
            f.fieldsAre(s, {"disconnected", "drained_chunks", "was_connected", "was_streaming"});
            f.flag(s, "disconnected", true);
            f.flag(s, "was_connected", true);
            // False because annotations() has already stopped the stream.
            f.flag(s, "was_streaming", false);
        });
        report_.check("device commands after disconnect", [&](Findings& f) {
            // The core is still open at this point and only the device is gone, so the error must
            // be about the connection.
            f.failedWith(call("get_device_info"), "vexora:state:notConnected",
                         "No active EEG manager. Call vx_connect first.");
        });
        report_.check("close releases the core and the lock", [&](Findings& f) {
            CallResult r = call("close");
            const mxArray* s = f.answer(r);
            f.fieldsAre(s, {"closed", "disconnected", "mode", "stopped"});
            f.flag(s, "closed", true);
            // False because the disconnect above left "close" nothing to disconnect.
            f.flag(s, "disconnected", false);
            // The lock taken by "init" has been given back; with it still held, the clear in the
            // next stage would be refused.
            f.equal("the lock count", standin::lockCount(), 0);
            CallResult status = call("status");
            f.flag(f.answer(status), "core_initialized", false);
        });
    }

    // Needs the lock count of 0 that "close" left. From here on the module is unloaded and loaded
    // several times, while the simulated SDK keeps running with its settings.
    void clearAndReload() {
        report_.check("clear runs the exit hook and unloads the MEX file", [&](Findings& f) {
            // Empties the simulator's record of calls, so that the second reading holds only what
            // the exit hook does during the clear.
            vxsim::takeCalls();
            f.isTrue("clear unloads it", module_->clear());
            f.isTrue("the module is not loaded", !module_->loaded());
            f.equal("SDK calls of the exit hook after close", vxsim::takeCalls().size(), std::size_t{0});
        });
        report_.check("the next call loads it afresh", [&](Findings& f) {
            // There is no explicit reload: the call itself has to bring the module back.
            CallResult r = call("status");
            f.flag(f.answer(r), "core_initialized", false);
            // One registration for each load that has been called. Reading the exports at the
            // start loaded the file too, but never called mexFunction.
            f.equal("exit hook registrations", standin::exitHookRegistrations(), 2);
        });
        // The SDK calls back after the clear: the call must reach the callback
        // relay beside the MEX file, which the gateway pinned, and go no further.
        report_.check("a late connect completion after clear is dropped by the pinned callback relay",
                      [&](Findings& f) {
                          // The device comes up after the 250 ms set earlier, but its completion
                          // is held back for 1500 ms. That leaves time for connect, close and
                          // clear to finish before the callback is made.
                          vxsim::set("connect_callback_delay_ms", 1500.0);
                          CallResult link = call("connect", payload("device_name", standin::makeChar(kDevice)));
                          f.flag(f.answer(link), "connected", true);
                          f.answer(call("close"));
                          f.isTrue("clear unloads it", module_->clear());
                          // GetModuleHandleA neither loads a DLL nor adds a reference, so a handle
                          // here proves that the relay stayed loaded after the MEX file had gone.
                          const HMODULE relay = GetModuleHandleA("vx_callback_relay.dll");
                          f.isTrue("the relay stays loaded", relay != nullptr);
                          if (relay == nullptr) return;
                          const auto counts = reinterpret_cast<vx_relay_counts_fn>(
                              reinterpret_cast<void*>(GetProcAddress(relay, "vx_relay_counts")));
                          f.isTrue("the relay exports its counts", counts != nullptr);
                          if (counts == nullptr) return;
                          // The tally belongs to the relay and may already contain earlier drops,
                          // so only the difference counts. It has to be read before the late
                          // completion arrives.
                          const std::uint64_t dropped = counts().dropped_calls;
                          // Waits up to 5 s for the delayed call. The second reading of the tally
                          // must come after this, or it could miss the drop.
                          f.isTrue("the late completion was made", vxsim::waitForCallbacks(5000));
                          f.equal("calls the relay dropped", counts().dropped_calls, dropped + 1);
                          f.equal("gateways attached", counts().attached, std::uint32_t{0});
                          vxsim::set("connect_callback_delay_ms", -1.0);
                          // Loads the module once more and connects, which shows that the relay
                          // still works for a new gateway after dropping a call for the old one.
                          CallResult again = call("connect", payload("device_name", standin::makeChar(kDevice)));
                          f.flag(f.answer(again), "connected", true);
                          f.answer(call("close"));
                      });
        report_.check("unload leaves no array alive", [&](Findings& f) {
            // Unloads the module even if a lock is still held. The arrays of the earlier checks
            // were local to their lambdas and are gone by now, so any array still alive was left
            // behind by the module or the host.
            module_->exitHost();
            f.isTrue("the module is not loaded", !module_->loaded());
            f.equal("live arrays", standin::liveArrayCount(), std::size_t{0});
        });
    }

    // Only referenced, so the report must outlive this object; main declares it first.
    smoke::SmokeReport& report_;
    std::string path_;
    // Null until the second load check creates it, and `call` uses it without a test.
    std::unique_ptr<standin::Module> module_;
};

}  // namespace

// Exits with 2 for wrong usage, 1 when a check failed and 0 when all passed.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vx_windows_smoke PATH\\vx_core_mex.mexw64\n");
        return 2;
    }
    // Declared outside the try block, so that the checks made before an exception still count in
    // the summary.
    smoke::SmokeReport report;
    try {
        Smoke(report, smoke::fullPath(argv[1])).run();
    } catch (const std::exception& error) {
        // Turns an exception that ended the run into a failed check, so an aborted run cannot exit
        // with 0.
        report.check("the smoke run", [&](Findings& f) { f.note(std::string("aborted: ") + error.what()); });
    }
    report.close();
    return report.failed() == 0 ? 0 : 1;
}
