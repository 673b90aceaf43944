#include "fake_liblsl.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

namespace {

struct Info {
    std::string name;
    std::string type;
    std::string sourceId;
    std::int32_t channels = 0;
    double rate = 0.0;
    std::int32_t format = 0;
    std::string uid;
};

struct Outlet {
    Info info;
};

struct Inlet {
    std::size_t capacity = 0;
    std::deque<std::pair<std::string, double>> buffer;
};

struct State {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<fakelsl::Pushed> pushed;
    bool consumers = false;
    bool otherStream = true;
    std::vector<Outlet*> outlets;  // open, oldest first
    std::uint64_t uids = 0;
    Inlet* inlet = nullptr;
    std::int32_t inletBufferLength = -1;
    std::uint64_t dropped = 0;
};

State& state() {
    static State kept;
    return kept;
}

// The description's elements: one placeholder, as nothing reads them back.
int descriptionElement = 0;

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

namespace fakelsl {

void reset() {
    State& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.pushed.clear();
    s.consumers = false;
    s.otherStream = true;
    s.dropped = 0;
    if (s.inlet != nullptr) {
        s.inlet->buffer.clear();
    }
}

void setOtherStream(bool present) {
    State& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.otherStream = present;
}

std::vector<Pushed> pushed() {
    State& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    return s.pushed;
}

void setConsumers(bool present) {
    State& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.consumers = present;
}

void send(const std::string& text, double stamp) {
    State& s = state();
    {
        const std::lock_guard<std::mutex> lock(s.mutex);
        if (s.inlet == nullptr) {
            return;
        }
        if (s.inlet->buffer.size() >= s.inlet->capacity) {
            s.inlet->buffer.pop_front();
            ++s.dropped;
        }
        s.inlet->buffer.emplace_back(text, stamp);
    }
    s.arrived.notify_all();
}

std::size_t waiting() {
    State& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    return s.inlet == nullptr ? 0 : s.inlet->buffer.size();
}

std::uint64_t droppedByBuffer() {
    State& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    return s.dropped;
}

std::int32_t inletBufferLength() {
    State& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    return s.inletBufferLength;
}

}  // namespace fakelsl

// liblsl's C functions, as lsl/lsl_api.h declares them.
extern "C" {

FAKE_LSL_API std::int32_t lsl_library_version() { return 117; }
FAKE_LSL_API double lsl_local_clock() { return steadySeconds(); }

FAKE_LSL_API void* lsl_create_streaminfo(const char* name, const char* type, std::int32_t channels, double rate,
                                         std::int32_t format, const char* sourceId) {
    return new Info{name, type, sourceId, channels, rate, format, {}};
}
FAKE_LSL_API void lsl_destroy_streaminfo(void* info) { delete static_cast<Info*>(info); }
FAKE_LSL_API void* lsl_get_desc(void*) { return &descriptionElement; }
FAKE_LSL_API void* lsl_append_child(void*, const char*) { return &descriptionElement; }
FAKE_LSL_API void* lsl_append_child_value(void*, const char*, const char*) { return &descriptionElement; }
FAKE_LSL_API const char* lsl_get_name(void* info) { return static_cast<Info*>(info)->name.c_str(); }
FAKE_LSL_API const char* lsl_get_type(void* info) { return static_cast<Info*>(info)->type.c_str(); }
FAKE_LSL_API const char* lsl_get_source_id(void* info) { return static_cast<Info*>(info)->sourceId.c_str(); }
FAKE_LSL_API std::int32_t lsl_get_channel_count(void* info) { return static_cast<Info*>(info)->channels; }
FAKE_LSL_API std::int32_t lsl_get_channel_format(void* info) { return static_cast<Info*>(info)->format; }
FAKE_LSL_API double lsl_get_nominal_srate(void* info) { return static_cast<Info*>(info)->rate; }

FAKE_LSL_API const char* lsl_get_uid(void* info) { return static_cast<Info*>(info)->uid.c_str(); }

FAKE_LSL_API void* lsl_create_outlet(void* info, std::int32_t, std::int32_t) {
    State& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    auto* outlet = new Outlet{*static_cast<Info*>(info)};
    outlet->info.uid = "fake-outlet-" + std::to_string(++s.uids);  // as liblsl, a new one for every outlet
    s.outlets.push_back(outlet);
    return outlet;
}
FAKE_LSL_API void lsl_destroy_outlet(void* outlet) {
    State& s = state();
    {
        const std::lock_guard<std::mutex> lock(s.mutex);
        s.outlets.erase(std::remove(s.outlets.begin(), s.outlets.end(), outlet), s.outlets.end());
    }
    delete static_cast<Outlet*>(outlet);
}
FAKE_LSL_API void* lsl_get_info(void* outlet) { return new Info(static_cast<Outlet*>(outlet)->info); }
FAKE_LSL_API std::int32_t lsl_push_chunk_ftnp(void*, const float*, unsigned long, const double*, std::int32_t) {
    return 0;
}
FAKE_LSL_API std::int32_t lsl_push_chunk_dtnp(void*, const double*, unsigned long, const double*, std::int32_t) {
    return 0;
}
FAKE_LSL_API std::int32_t lsl_push_sample_strtp(void* outlet, const char** texts, double stamp, std::int32_t) {
    State& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.pushed.push_back({static_cast<Outlet*>(outlet)->info.name, texts[0], stamp});
    return 0;
}
FAKE_LSL_API std::int32_t lsl_have_consumers(void*) {
    State& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    return s.consumers ? 1 : 0;
}

FAKE_LSL_API std::int32_t lsl_resolve_byprop(void** found, std::uint32_t room, const char* property, const char* value,
                                             std::int32_t minimum, double) {
    const bool byName = std::strcmp(property, "name") == 0;
    const auto matches = [&](const Info& info) {
        return (byName ? info.name : info.type) == value && (byName || std::strcmp(property, "type") == 0);
    };
    const Info other{fakelsl::kStreamName, "Markers", "fake-stimuli", 1, 0.0, 3, "fake-stimuli-uid"};
    State& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    std::vector<const Info*> answered;
    for (const Outlet* outlet : s.outlets) {
        if (matches(outlet->info)) {
            answered.push_back(&outlet->info);
        }
    }
    if (s.otherStream && matches(other)) {
        answered.push_back(&other);
    }
    std::uint32_t count = 0;
    for (const Info* info : answered) {
        if (count >= room || static_cast<std::int32_t>(count) >= (minimum < 1 ? 1 : minimum)) {
            break;
        }
        found[count++] = new Info(*info);
    }
    return static_cast<std::int32_t>(count);
}
FAKE_LSL_API void* lsl_create_inlet(void* info, std::int32_t maxBuffered, std::int32_t, std::int32_t) {
    const auto* stream = static_cast<Info*>(info);
    auto inlet = std::make_unique<Inlet>();
    inlet->capacity =
        static_cast<std::size_t>(maxBuffered) * (stream->rate > 0.0 ? static_cast<std::size_t>(stream->rate) : 100);
    State& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.inlet = inlet.get();
    s.inletBufferLength = maxBuffered;
    return inlet.release();
}
FAKE_LSL_API void lsl_destroy_inlet(void* inlet) {
    State& s = state();
    {
        const std::lock_guard<std::mutex> lock(s.mutex);
        if (s.inlet == inlet) {
            s.inlet = nullptr;
            s.inletBufferLength = -1;
        }
    }
    delete static_cast<Inlet*>(inlet);
}
FAKE_LSL_API void lsl_open_stream(void*, double, std::int32_t* error) { *error = 0; }
FAKE_LSL_API double lsl_time_correction(void*, double, std::int32_t* error) {
    *error = 0;
    return 0.0;
}
FAKE_LSL_API double lsl_pull_sample_str(void* inlet, char** texts, std::int32_t, double timeout, std::int32_t* error) {
    *error = 0;
    State& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    auto* from = static_cast<Inlet*>(inlet);
    s.arrived.wait_for(lock, std::chrono::duration<double>(timeout), [&] { return !from->buffer.empty(); });
    if (from->buffer.empty()) {
        return 0.0;
    }
    const std::pair<std::string, double> next = std::move(from->buffer.front());
    from->buffer.pop_front();
    texts[0] = static_cast<char*>(std::malloc(next.first.size() + 1));
    std::memcpy(texts[0], next.first.c_str(), next.first.size() + 1);
    return next.second;
}
FAKE_LSL_API void lsl_destroy_string(char* text) { std::free(text); }

}  // extern "C"
