// vx_read_floor: the host's own floor under read_chunk. It returns results of
// exactly read_chunk's shape (data channels-by-samples double; meta with the
// same eight fields, classes and sizes, in the same order) built the cheapest
// way the mx API allows: the data matrix is created uninitialised and filled
// by one memcpy from a buffer prepared before the timed call. Whatever
// read_chunk costs beyond this is the gateway's; this much is the host's.
//
// It also offers a waiting read on a ticker thread of its own that stamps and
// queues chunks at a fixed rate, the floor of a read_chunk that waits for the
// next chunk, and the clocks and thread id the benchmark script needs.
// Help: vx_read_floor.m, copied beside the MEX file by the build.
#include <mex.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

struct UsageError {
    std::string identifier;
    std::string message;
};

[[noreturn]] void fail(const char* mnemonic, std::string message) {
    throw UsageError{std::string("vexora:bench:") + mnemonic, std::move(message)};
}

// The gateway stamps chunks with this clock (100 ns ticks of the system
// clock), so latencies against received_at compare like with like.
double wallClockSeconds() {
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
    const auto ticks = std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch());
    return static_cast<double>(ticks.count()) / 1e7;
}

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double callingThreadId() {
#if defined(__linux__)
    return static_cast<double>(syscall(SYS_gettid));
#else
    return 0.0;
#endif
}

std::size_t countArgument(const mxArray* array, const char* what) {
    if (array == nullptr || !mxIsDouble(array) || mxIsComplex(array) || mxGetNumberOfElements(array) != 1) {
        fail("invalidArgument", std::string(what) + " must be a real double scalar.");
    }
    const double value = mxGetScalar(array);
    if (!(value >= 1.0) || value > 1e9 || value != static_cast<double>(static_cast<std::size_t>(value))) {
        fail("invalidArgument", std::string(what) + " must be a whole number from 1.");
    }
    return static_cast<std::size_t>(value);
}

// ---- building read_chunk's result ----

const char* const kResultFields[] = {"data", "meta"};
const char* const kMetaFields[] = {"available",      "channel_count", "chunk_count",  "chunk_sizes",
                                   "dropped_chunks", "received_at",   "sample_count", "sample_frequency_hz"};

mxArray* rowCopy(const double* values, std::size_t count) {
    mxArray* row = mxCreateUninitNumericMatrix(1, count, mxDOUBLE_CLASS, mxREAL);
    std::memcpy(mxGetDoubles(row), values, count * sizeof(double));
    return row;
}

// How the data matrix is made: uninitialised (the floor), or zero-filled
// first as mxCreateDoubleMatrix does, to tell what the zeroing costs.
enum class DataMatrix { Uninitialised, ZeroFilled };

// One chunk run as read_chunk returns it; no chunks gives its "nothing
// available" result. `samples` holds channels * totalSamples values.
mxArray* buildResult(std::size_t channels, std::size_t totalSamples, const double* samples, const double* sizes,
                     const double* stamps, std::size_t chunkCount, double dropped, double rateHz,
                     DataMatrix how = DataMatrix::Uninitialised) {
    mxArray* result = mxCreateStructMatrix(1, 1, 2, const_cast<const char**>(kResultFields));
    mxArray* meta = mxCreateStructMatrix(1, 1, 8, const_cast<const char**>(kMetaFields));
    mxSetFieldByNumber(result, 0, 1, meta);
    mxSetFieldByNumber(meta, 0, 4, mxCreateDoubleScalar(dropped));
    if (chunkCount == 0) {
        mxSetFieldByNumber(result, 0, 0, mxCreateDoubleMatrix(0, 0, mxREAL));
        mxSetFieldByNumber(meta, 0, 0, mxCreateLogicalScalar(false));
        mxSetFieldByNumber(meta, 0, 1, mxCreateDoubleScalar(0));
        mxSetFieldByNumber(meta, 0, 2, mxCreateDoubleScalar(0));
        mxSetFieldByNumber(meta, 0, 3, mxCreateDoubleMatrix(0, 0, mxREAL));
        mxSetFieldByNumber(meta, 0, 5, mxCreateDoubleMatrix(0, 0, mxREAL));
        mxSetFieldByNumber(meta, 0, 6, mxCreateDoubleScalar(0));
        mxSetFieldByNumber(meta, 0, 7, mxCreateDoubleMatrix(0, 0, mxREAL));
        return result;
    }
    mxArray* data = how == DataMatrix::ZeroFilled
                        ? mxCreateDoubleMatrix(channels, totalSamples, mxREAL)
                        : mxCreateUninitNumericMatrix(channels, totalSamples, mxDOUBLE_CLASS, mxREAL);
    std::memcpy(mxGetDoubles(data), samples, channels * totalSamples * sizeof(double));
    mxSetFieldByNumber(result, 0, 0, data);
    mxSetFieldByNumber(meta, 0, 0, mxCreateLogicalScalar(true));
    mxSetFieldByNumber(meta, 0, 1, mxCreateDoubleScalar(static_cast<double>(channels)));
    mxSetFieldByNumber(meta, 0, 2, mxCreateDoubleScalar(static_cast<double>(chunkCount)));
    mxSetFieldByNumber(meta, 0, 3, rowCopy(sizes, chunkCount));
    mxSetFieldByNumber(meta, 0, 5, rowCopy(stamps, chunkCount));
    mxSetFieldByNumber(meta, 0, 6, mxCreateDoubleScalar(static_cast<double>(totalSamples)));
    mxSetFieldByNumber(meta, 0, 7, mxCreateDoubleScalar(rateHz));
    return result;
}

// Sample values with some variety, so nothing upstream can treat them as zeros.
void fillSamples(std::vector<double>& samples) {
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<double>(i % 977) * 0.25 - 100.0;
    }
}

// ---- a prepared result: vx_read_floor(C, K, N) ----

struct Prepared {
    double rateHz = 0;
    std::size_t channels = 0;
    std::size_t chunks = 0;
    std::size_t perChunk = 0;
    std::vector<double> samples;
    std::vector<double> sizes;
    std::vector<double> stamps;
};

Prepared prepared;

void prepare(std::size_t channels, std::size_t chunks, std::size_t perChunk, double rateHz) {
    Prepared next;
    next.rateHz = rateHz;
    next.channels = channels;
    next.chunks = chunks;
    next.perChunk = perChunk;
    next.samples.resize(channels * chunks * perChunk);
    fillSamples(next.samples);
    next.sizes.assign(chunks, static_cast<double>(perChunk));
    const double now = wallClockSeconds();
    for (std::size_t k = 0; k < chunks; ++k) {
        next.stamps.push_back(now + static_cast<double>(k) * 1e-3);
    }
    prepared = std::move(next);
}

// The prepared samples written anew by a thread of their own, so that when
// the next timed call copies them they sit in another core's cache or in
// memory, as a chunk written by the SDK's thread does; the timed call is
// then the floor for data that comes from another thread.
void rewriteElsewhere() {
    std::thread writer([] { fillSamples(prepared.samples); });
    writer.join();
}

// ---- the ticker: a producer thread for the waiting read ----

class Ticker {
public:
    ~Ticker() { stop(); }

    bool running() const { return thread_.joinable(); }

    // A chunk of perChunk samples every perChunk / rateHz seconds.
    void start(std::size_t channels, std::size_t perChunk, double rateHz, std::size_t bound) {
        stop();
        rateHz_ = rateHz;
        channels_ = channels;
        perChunk_ = perChunk;
        bound_ = bound;
        samples_.assign(channels * perChunk * bound, 0.0);
        fillSamples(samples_);
        sizes_.assign(bound, static_cast<double>(perChunk));
        stamps_.clear();
        taken_.clear();
        taken_.reserve(bound);
        dropped_ = 0;
        stopping_ = false;
        const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(static_cast<double>(perChunk) / rateHz));
        thread_ = std::thread([this, period] { run(period); });
    }

    void stop() {
        if (!thread_.joinable()) {
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_all();
        thread_.join();
    }

    // As read_chunk: waits up to timeoutMs while nothing is queued, then
    // takes everything queued and the drops since the last take.
    mxArray* take(double timeoutMs) {
        taken_.clear();
        double dropped = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (stamps_.empty() && timeoutMs > 0 && !stopping_) {
                const auto wait = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double, std::milli>(std::min(timeoutMs, 1e9)));
                ready_.wait_for(lock, wait, [this] { return !stamps_.empty() || stopping_; });
            }
            taken_.assign(stamps_.begin(), stamps_.end());
            stamps_.clear();
            dropped = static_cast<double>(dropped_);
            dropped_ = 0;
        }
        const std::size_t count = taken_.size();
        return buildResult(channels_, count * perChunk_, samples_.data(), sizes_.data(), taken_.data(), count, dropped,
                           rateHz_);
    }

private:
    void run(std::chrono::steady_clock::duration period) {
#if defined(__linux__)
        pthread_setname_np(pthread_self(), "vx_floor_tick");  // so CPU per thread can be told apart
#endif
        const auto begin = std::chrono::steady_clock::now();
        for (std::uint64_t n = 1;; ++n) {
            std::unique_lock<std::mutex> lock(mutex_);
            if (ready_.wait_until(lock, begin + n * period, [this] { return stopping_; })) {
                return;
            }
            // Stamped and queued at once: nothing between the stamp and the
            // wake but the host's and the system's own work.
            if (stamps_.size() >= bound_) {
                stamps_.pop_front();
                ++dropped_;
            }
            stamps_.push_back(wallClockSeconds());
            lock.unlock();
            ready_.notify_all();
        }
    }

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<double> stamps_;
    std::vector<double> taken_;  // MATLAB's thread only
    std::uint64_t dropped_ = 0;
    bool stopping_ = false;
    double rateHz_ = 0;
    std::size_t channels_ = 0;
    std::size_t perChunk_ = 0;
    std::size_t bound_ = 0;
    std::vector<double> samples_;
    std::vector<double> sizes_;
};

Ticker* ticker = nullptr;  // made on first use, ended by the exit hook

void atExit() {
    delete ticker;
    ticker = nullptr;
}

// ---- commands ----

std::string commandOf(const mxArray* array) {
    char text[32];
    if (!mxIsChar(array) || mxGetString(array, text, sizeof text) != 0) {
        fail("invalidArgument", "Expected three counts (C, K, N) or a command name.");
    }
    return text;
}

// The fourth argument of the timed call: 'zeroed', or a payload struct
// whose timeout_ms is read as read_chunk reads its payload (mxGetField), so
// the host's cost of a struct argument shows on its own.
DataMatrix variantOf(const mxArray* argument) {
    if (mxIsStruct(argument)) {
        const mxArray* timeout = mxGetNumberOfElements(argument) == 1 ? mxGetField(argument, 0, "timeout_ms") : nullptr;
        if (timeout == nullptr || mxIsEmpty(timeout) || !mxIsNumeric(timeout)) {
            fail("invalidArgument", "The payload must hold a numeric timeout_ms.");
        }
        static_cast<void>(mxGetScalar(timeout));
        return DataMatrix::Uninitialised;
    }
    char text[16];
    if (mxIsChar(argument) && mxGetString(argument, text, sizeof text) == 0 && std::strcmp(text, "zeroed") == 0) {
        return DataMatrix::ZeroFilled;
    }
    fail("invalidArgument", "The fourth argument must be 'zeroed' or a payload struct.");
}

void requireArguments(int nrhs, int least, int most, const std::string& command) {
    if (nrhs < least || nrhs > most) {
        fail("invalidArgument", "Wrong number of arguments for '" + command + "'.");
    }
}

mxArray* runCommand(int nrhs, const mxArray* prhs[]) {
    if ((nrhs == 3 || nrhs == 4) && !mxIsChar(prhs[0])) {
        // The timed call: everything it copies was prepared beforehand.
        const std::size_t channels = countArgument(prhs[0], "C");
        const std::size_t chunks = countArgument(prhs[1], "K");
        const std::size_t perChunk = countArgument(prhs[2], "N");
        if (channels != prepared.channels || chunks != prepared.chunks || perChunk != prepared.perChunk) {
            fail("notPrepared", "Call vx_read_floor('prepare', C, K, N) first with these counts.");
        }
        DataMatrix how = DataMatrix::Uninitialised;
        if (nrhs == 4) {
            how = variantOf(prhs[3]);
        }
        return buildResult(channels, chunks * perChunk, prepared.samples.data(), prepared.sizes.data(),
                           prepared.stamps.data(), chunks, 0.0, prepared.rateHz, how);
    }
    if (nrhs < 1) {
        fail("invalidArgument", "Expected three counts (C, K, N) or a command name.");
    }
    const std::string command = commandOf(prhs[0]);
    if (command == "prepare") {
        requireArguments(nrhs, 4, 5, command);
        const double rateHz = nrhs == 5 ? static_cast<double>(countArgument(prhs[4], "RATE")) : 16000.0;
        prepare(countArgument(prhs[1], "C"), countArgument(prhs[2], "K"), countArgument(prhs[3], "N"), rateHz);
        return mxCreateLogicalScalar(true);
    }
    if (command == "rewrite_elsewhere") {
        requireArguments(nrhs, 1, 1, command);
        rewriteElsewhere();
        return mxCreateLogicalScalar(true);
    }
    if (command == "take") {
        requireArguments(nrhs, 1, 2, command);
        if (ticker == nullptr || !ticker->running()) {
            fail("notTicking", "Call vx_read_floor('start_ticks', C, N, RATE) first.");
        }
        const double timeoutMs = nrhs == 2 ? mxGetScalar(prhs[1]) : 0.0;
        return ticker->take(timeoutMs);
    }
    if (command == "wall_clock") {
        requireArguments(nrhs, 1, 1, command);
        return mxCreateDoubleScalar(wallClockSeconds());
    }
    if (command == "steady_clock") {
        requireArguments(nrhs, 1, 1, command);
        return mxCreateDoubleScalar(steadySeconds());
    }
    if (command == "thread_id") {
        requireArguments(nrhs, 1, 1, command);
        return mxCreateDoubleScalar(callingThreadId());
    }
    if (command == "start_ticks") {
        requireArguments(nrhs, 4, 5, command);
        const std::size_t channels = countArgument(prhs[1], "C");
        const std::size_t perChunk = countArgument(prhs[2], "N");
        const std::size_t rate = countArgument(prhs[3], "RATE");
        const std::size_t bound = nrhs == 5 ? countArgument(prhs[4], "BOUND") : 256;
        if (ticker == nullptr) {
            ticker = new Ticker();
        }
        if (!ticker->running()) {
            mexLock();  // the thread must not outlive the code it runs
        }
        ticker->start(channels, perChunk, static_cast<double>(rate), bound);
        return mxCreateLogicalScalar(true);
    }
    if (command == "stop_ticks") {
        requireArguments(nrhs, 1, 1, command);
        const bool wasRunning = ticker != nullptr && ticker->running();
        if (wasRunning) {
            ticker->stop();
            mexUnlock();
        }
        return mxCreateLogicalScalar(wasRunning);
    }
    fail("unknownCommand", "Unknown command '" + command + "'.");
}

std::string pendingIdentifier;
std::string pendingMessage;

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    static bool hookRegistered = false;
    if (!hookRegistered) {
        mexAtExit(&atExit);
        hookRegistered = true;
    }
    bool failed = false;
    try {
        if (nlhs > 1) {
            fail("tooManyOutputs", "vx_read_floor returns at most one output.");
        }
        plhs[0] = runCommand(nrhs, prhs);
    } catch (const UsageError& error) {
        pendingIdentifier = error.identifier;
        pendingMessage = error.message;
        failed = true;
    } catch (const std::exception& error) {
        pendingIdentifier = "vexora:bench:runtimeError";
        pendingMessage = error.what();
        failed = true;
    }
    if (failed) {
        // Raised only once every C++ object of the call is gone: the host's
        // error function does not return.
        mexErrMsgIdAndTxt(pendingIdentifier.c_str(), "%s", pendingMessage.c_str());
    }
}
