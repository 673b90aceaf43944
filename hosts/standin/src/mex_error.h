// What mexErrMsgIdAndTxt throws to end a call. Deliberately not a
// std::exception, so a MEX file's own catch clauses for standard exceptions
// cannot take it; only standin::call catches it.
#pragma once

#include <string>

namespace standin::detail {

struct MexError {
    std::string identifier;
    std::string message;
};

}  // namespace standin::detail
