#include "misuse.h"

#include <cstdio>
#include <cstdlib>

namespace standin::detail {

void misuse(const char* function, const std::string& problem) {
    std::fprintf(stderr, "standin host: %s: %s\n", function, problem.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace standin::detail
