/*
 * Keeps timestamped texts and hands them out as an array of SDK structs pointing into separate
 * copies of those texts. Every add, clear and new listing drops the array handed out before.
 */
#include "annotation_log.h"

#include <algorithm>
#include <chrono>

namespace vxsim::detail {

void AnnotationLog::add(const char* text) {
    const auto now =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch());
    const auto stamp = static_cast<std::uint64_t>(std::max<std::int64_t>(now.count(), 0));
    // Stamps rise even when two adds share a microsecond or the clock steps back: after 500, a
    // clock reading 498 gives 501. clear() keeps lastTimestamp_, so the order holds across it.
    lastTimestamp_ = std::max(stamp, lastTimestamp_ + 1);
    entries_.push_back(Entry{lastTimestamp_, text});
    dropListing();
}

void AnnotationLog::list(const SdkAnnotation** annotations, std::uint64_t* count) {
    dropListing();
    listingTexts_.reserve(entries_.size());
    for (const Entry& entry : entries_) {
        listingTexts_.push_back(entry.text);
    }
    listing_.reserve(entries_.size());
    // Pointers are taken once all texts are in place, because a growing vector could move them.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        listing_.push_back(SdkAnnotation{entries_[i].timestamp, listingTexts_[i].c_str()});
    }
    *annotations = listing_.empty() ? nullptr : listing_.data();
    *count = listing_.size();
}

void AnnotationLog::clear() {
    entries_.clear();
    dropListing();
}

void AnnotationLog::dropListing() {
    // Released rather than reused, so a reader holding an old listing is caught
    // by the address sanitizer instead of reading changed texts.
    std::vector<SdkAnnotation>().swap(listing_);
    std::vector<std::string>().swap(listingTexts_);
}

}  // namespace vxsim::detail
