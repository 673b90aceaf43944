// Loud failure for programming errors of a MEX file (or of a test) that
// MATLAB would answer with a crash or silent memory corruption.
#pragma once

#include <string>

namespace standin::detail {

// Prints "standin host: <function>: <problem>" to stderr and aborts.
[[noreturn]] void misuse(const char* function, const std::string& problem);

}  // namespace standin::detail
