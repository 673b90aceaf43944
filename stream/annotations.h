// Annotations: short texts the SDK stamps and keeps with the recording.
#pragma once

#include <string>
#include <vector>

// The SDK's annotations, copied: texts and their SDK timestamps, in its order.
struct AnnotationList {
    std::vector<std::string> texts;
    std::vector<double> timestamps;
};

// Annotates the connected device's recording with `message` and offers it,
// stamped with the host's clock when it was made, to a marker stream.
void annotate(const std::string& message);
AnnotationList listAnnotations();
void clearAnnotations();
