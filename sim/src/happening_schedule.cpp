#include "happening_schedule.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "truth_log.h"
#include "world.h"

namespace vxsim::detail {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// What each happening takes: how many numbers, and whether a text.
struct HappeningKind {
    const char* name;
    std::size_t minNumbers;
    std::size_t maxNumbers;
    bool text;
};
constexpr HappeningKind kKinds[] = {
    {"link_lost", 0, 1, false}, {"stall", 1, 1, false},  {"bunch", 2, 2, false},
    {"battery", 1, 1, false},   {"contact", 1, 1, true}, {"power_off", 0, 0, false},
};

const HappeningKind* kindOf(const std::string& name) {
    for (const HappeningKind& kind : kKinds) {
        if (name == kind.name) {
            return &kind;
        }
    }
    return nullptr;
}

std::string checkRow(const Happening& row) {
    const HappeningKind* kind = kindOf(row.what);
    if (kind == nullptr) {
        return "unknown happening \"" + row.what + "\" (link_lost, stall, bunch, battery, contact, power_off)";
    }
    if (!std::isfinite(row.time_s) || row.time_s < 0) {
        return "the time of \"" + row.what + "\" must be a finite number of seconds, at least 0";
    }
    if (row.numbers.size() < kind->minNumbers || row.numbers.size() > kind->maxNumbers) {
        return "\"" + row.what + "\" takes " + std::to_string(kind->minNumbers) + " to " +
               std::to_string(kind->maxNumbers) + " numbers";
    }
    if (kind->text != !row.text.empty()) {
        return kind->text ? "\"" + row.what + "\" needs its state as a text (good, poor, off, flat)"
                          : "\"" + row.what + "\" takes no text";
    }
    for (double number : row.numbers) {
        if (std::isnan(number) || number < 0) {
            return "the numbers of \"" + row.what + "\" must be at least 0";
        }
    }
    const std::string& what = row.what;
    if (what != "link_lost" && !row.numbers.empty() && !std::isfinite(row.numbers[0])) {
        return "the numbers of \"" + what + "\" must be finite";
    }
    if (what == "bunch" &&
        (row.numbers[0] < 1 || row.numbers[0] > 64 || std::trunc(row.numbers[0]) != row.numbers[0])) {
        return "a bunch is a whole number of packets from 1 to 64";
    }
    if (what == "battery" && row.numbers[0] > 255) {
        return "a battery level is at most 255";
    }
    if (what == "contact") {
        if (row.numbers[0] < 1 || row.numbers[0] > kMaxElectrodes || std::trunc(row.numbers[0]) != row.numbers[0]) {
            return "a contact's electrode is a whole number from 1";
        }
        if (!parseContacts(row.text)) {
            return "unknown contact \"" + row.text + "\" (good, poor, off, flat)";
        }
    }
    return {};
}

double secondsOf(HappeningSchedule::Clock::time_point at) {
    return std::chrono::duration<double>(at.time_since_epoch()).count();
}

HappeningSchedule::Clock::time_point afterSeconds(HappeningSchedule::Clock::time_point at, double seconds) {
    if (!std::isfinite(seconds) || seconds > 1e9) {
        return HappeningSchedule::Clock::time_point::max();
    }
    return at + std::chrono::duration_cast<HappeningSchedule::Clock::duration>(std::chrono::duration<double>(seconds));
}

// The position in the newest stream of the next sample to be taken at `now`, or NaN.
double streamPositionAt(HappeningSchedule::Clock::time_point now) {
    const std::shared_ptr<SimManager> manager = world().latest();
    if (!manager || !manager->streamDelivering()) {
        return kNaN;
    }
    const auto clock = manager->sampleClock();
    if (!clock) {
        return kNaN;
    }
    return std::ceil(std::chrono::duration<double>(now - clock->origin).count() * clock->hostRateHz);
}

}  // namespace

HappeningSchedule::~HappeningSchedule() { stopThread(); }

bool HappeningSchedule::set(const std::vector<Happening>& rows, std::string& error) {
    for (const Happening& row : rows) {
        error = checkRow(row);
        if (!error.empty()) {
            return false;
        }
    }
    stopThread();
    std::vector<Row> sorted;
    for (const Happening& row : rows) {
        Row entry;
        entry.report.row = row;
        entry.report.applied_s = entry.report.applied_clock_s = entry.report.sample = kNaN;
        sorted.push_back(entry);
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Row& a, const Row& b) { return a.report.row.time_s < b.report.row.time_s; });
    std::lock_guard<std::mutex> lock(mutex_);
    rows_ = std::move(sorted);
    next_ = 0;
    origin_.reset();
    stop_ = false;
    heldUntil_ = Clock::time_point{};
    bunchPackets_ = 0;
    if (!rows_.empty()) {
        thread_ = std::thread([this] { run(); });
    }
    return true;
}

void HappeningSchedule::clear() {
    stopThread();
    std::lock_guard<std::mutex> lock(mutex_);
    rows_.clear();
    next_ = 0;
    origin_.reset();
    heldUntil_ = Clock::time_point{};
    bunchPackets_ = 0;
}

void HappeningSchedule::stopThread() {
    std::thread ending;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        ending = std::move(thread_);
    }
    wake_.notify_all();
    if (ending.joinable()) {
        ending.join();
    }
}

std::vector<HappeningReport> HappeningSchedule::report() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<HappeningReport> reports;
    for (const Row& row : rows_) {
        reports.push_back(row.report);
    }
    return reports;
}

std::optional<HappeningSchedule::Clock::time_point> HappeningSchedule::origin() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return origin_;
}

void HappeningSchedule::noteStreamOrigin(Clock::time_point origin) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (origin_ || rows_.empty()) {
            return;
        }
        origin_ = origin;
    }
    char line[64];
    std::snprintf(line, sizeof line, "schedule_origin %.6f", secondsOf(origin));
    truthLine(line);
    wake_.notify_all();
}

HappeningSchedule::Clock::time_point HappeningSchedule::heldUntil() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return heldUntil_;
}

std::uint32_t HappeningSchedule::bunchPacketsAt(Clock::time_point now) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return now < bunchUntil_ ? bunchPackets_ : 0;
}

HappeningSchedule::ContactChange HappeningSchedule::contactChange() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ContactChange{contactVersion_, contactAt_};
}

void HappeningSchedule::noteContactApplied(std::uint64_t version, double sample, Clock::time_point takenAt) {
    std::string line;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            Row& row = rows_[i];
            // Every change up to this version reached the stream with this sample.
            if (row.contactVersion == 0 || row.contactVersion > version || !std::isnan(row.report.sample)) {
                continue;
            }
            row.report.sample = sample;
            if (origin_) {
                row.report.applied_clock_s = secondsOf(takenAt);
                row.report.applied_s = std::chrono::duration<double>(takenAt - *origin_).count();
            }
            char text[160];
            std::snprintf(text, sizeof text, "effect %zu %.6f %.0f contact %s", i + 1, row.report.applied_clock_s,
                          sample, row.report.detail.c_str());
            line += (line.empty() ? "" : "\n") + std::string(text);
        }
    }
    if (!line.empty()) {
        truthLine(line);
    }
}

void HappeningSchedule::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_ && next_ < rows_.size()) {
        if (!origin_) {
            wake_.wait(lock);
            continue;
        }
        const Clock::time_point due = afterSeconds(*origin_, rows_[next_].report.row.time_s);
        if (Clock::now() < due) {
            wake_.wait_until(lock, due);
            continue;
        }
        const std::size_t index = next_++;
        lock.unlock();
        apply(index, Clock::now());
        lock.lock();
    }
}

void HappeningSchedule::finish(std::size_t index, Clock::time_point now, double sample, std::string detail) {
    std::string line;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (index >= rows_.size()) {
            return;
        }
        HappeningReport& report = rows_[index].report;
        report.applied = true;
        report.detail = std::move(detail);
        if (rows_[index].contactVersion == 0 || std::isnan(report.sample)) {
            report.applied_clock_s = secondsOf(now);
            report.applied_s = origin_ ? std::chrono::duration<double>(now - *origin_).count() : kNaN;
        }
        if (rows_[index].contactVersion == 0) {
            report.sample = sample;
            char text[200];
            std::snprintf(text, sizeof text, "effect %zu %.6f %.0f %s %s", index + 1, report.applied_clock_s, sample,
                          report.row.what.c_str(), report.detail.c_str());
            line = text;
        }
    }
    if (!line.empty()) {
        truthLine(line);
    }
}

void HappeningSchedule::apply(std::size_t index, Clock::time_point now) {
    Happening row;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        row = rows_[index].report.row;
    }
    const std::string& what = row.what;
    if (what == "link_lost" || what == "power_off") {
        const double back =
            what == "link_lost" && !row.numbers.empty() ? row.numbers[0] : std::numeric_limits<double>::infinity();
        const double sample = streamPositionAt(now);
        const std::shared_ptr<SimManager> manager = world().latest();
        const std::string name = manager ? manager->deviceName() : std::string();
        std::string detail = name.empty() ? "no device was connected" : name;
        if (!name.empty()) {
            {
                World& w = world();
                std::lock_guard<std::mutex> lock(w.mutex);
                w.absentUntil[name] = afterSeconds(now, back);
            }
            const bool dropped = manager->drop(world().timer);
            detail += dropped ? " dropped" : " was not connected";
            if (std::isfinite(back)) {
                char text[64];
                std::snprintf(text, sizeof text, ", back after %.3f s", back);
                detail += text;
            } else {
                detail += what == "power_off" ? ", switched off" : ", never back";
            }
        }
        finish(index, now, sample, detail);
    } else if (what == "stall") {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            heldUntil_ = afterSeconds(now, row.numbers[0]);
        }
        char text[64];
        std::snprintf(text, sizeof text, "held %.3f s", row.numbers[0]);
        finish(index, now, streamPositionAt(now), text);
    } else if (what == "bunch") {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            bunchPackets_ = static_cast<std::uint32_t>(row.numbers[0]);
            bunchUntil_ = afterSeconds(now, row.numbers[1]);
        }
        char text[64];
        std::snprintf(text, sizeof text, "%.0f packets at a time for %.3f s", row.numbers[0], row.numbers[1]);
        finish(index, now, streamPositionAt(now), text);
    } else if (what == "battery") {
        {
            World& w = world();
            std::lock_guard<std::mutex> lock(w.mutex);
            w.settings.battery.level = row.numbers[0];
        }
        char text[64];
        std::snprintf(text, sizeof text, "level %.0f %%", row.numbers[0]);
        finish(index, now, kNaN, text);
    } else if (what == "contact") {
        const auto electrode = static_cast<std::size_t>(row.numbers[0]);
        const Contact contact = parseContacts(row.text)->at(0);
        {
            World& w = world();
            std::lock_guard<std::mutex> lock(w.mutex);
            std::vector<Contact>& contacts = w.settings.signal.contacts;
            if (contacts.size() < electrode) {
                contacts.resize(electrode, Contact::Good);
            }
            contacts[electrode - 1] = contact;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            rows_[index].contactVersion = ++contactVersion_;
            contactAt_ = now;
        }
        finish(index, now, kNaN, "electrode " + std::to_string(electrode) + " " + contactName(contact));
    }
}

}  // namespace vxsim::detail
