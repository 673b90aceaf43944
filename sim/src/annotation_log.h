// The annotations of one manager, stamped by the SDK in microseconds since
// the Unix epoch (system clock), strictly increasing within a manager.
// Not thread-safe: the manager's lock guards it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vxcore.h"

namespace vxsim::detail {

class AnnotationLog {
public:
    void add(const char* text);
    // Writes a listing that stays valid until the next list(), add() or clear().
    void list(const SdkAnnotation** annotations, std::uint64_t* count);
    void clear();

private:
    struct Entry {
        std::uint64_t timestamp;
        std::string text;
    };
    void dropListing();

    std::vector<Entry> entries_;
    std::uint64_t lastTimestamp_ = 0;
    std::vector<std::string> listingTexts_;
    std::vector<SdkAnnotation> listing_;
};

}  // namespace vxsim::detail
