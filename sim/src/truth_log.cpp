#include "truth_log.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace vxsim::detail {
namespace {

struct TruthFile {
    TruthFile() {
        if (const char* path = std::getenv("VXSIM_TRUTH_LOG"); path != nullptr && *path != '\0') {
            file = std::fopen(path, "a");
        }
    }
    ~TruthFile() {
        if (file != nullptr) {
            std::fclose(file);
        }
    }
    TruthFile(const TruthFile&) = delete;
    TruthFile& operator=(const TruthFile&) = delete;

    std::mutex mutex;  // a leaf lock: only the write below
    std::FILE* file = nullptr;
};

TruthFile& truthFile() {
    static TruthFile instance;
    return instance;
}

}  // namespace

double steadySecondsNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool truthLogging() { return truthFile().file != nullptr; }

void truthLine(const std::string& line) {
    TruthFile& truth = truthFile();
    if (truth.file == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(truth.mutex);
    std::fprintf(truth.file, "%s\n", line.c_str());
    std::fflush(truth.file);  // each line on disk before the next: a killed process keeps them
}

}  // namespace vxsim::detail
