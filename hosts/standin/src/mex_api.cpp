// The mex* functions: errors, the lock and the exit hook.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "host_state.h"
#include "mex.h"
#include "mex_error.h"
#include "misuse.h"
#include "registry.h"

namespace {

STANDIN_PRINTF_FORMAT(1, 0) std::string format(const char* fmt, std::va_list args) {
    std::va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, fmt, measure);
    va_end(measure);
    if (length < 0) standin::detail::misuse("mexErrMsgIdAndTxt", "the format cannot be expanded");
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), fmt, args);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

}  // namespace

int mexAtExit(void (*exit_function)(void)) {
    standin::detail::registerExitHook(exit_function);
    return 0;
}

void mexErrMsgIdAndTxt(const char* identifier, const char* fmt, ...) {
    using namespace standin::detail;
    if (fmt == nullptr) misuse("mexErrMsgIdAndTxt", "null format");
    std::va_list args;
    va_start(args, fmt);
    std::string message = format(fmt, args);
    va_end(args);
    CallFrame* frame = activeCall();
    if (frame == nullptr) {
        misuse("mexErrMsgIdAndTxt", "raised outside a MEX call: " + message);
    }
    ++frame->errorsRaised;
    frame->lastIdentifier = identifier != nullptr ? identifier : "";
    frame->lastMessage = message;
    throw MexError{frame->lastIdentifier, std::move(message)};
}

void mexLock(void) { standin::detail::lock(); }

void mexUnlock(void) { standin::detail::unlock(); }

bool mexIsLocked(void) { return standin::detail::isLocked(); }
