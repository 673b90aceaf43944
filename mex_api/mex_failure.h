// The gateway's one exception type for failures it detects itself, and the
// helper that throws it. Only the entry point turns exceptions into MATLAB
// errors; everything below it throws.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

class MexFailure : public std::runtime_error {
public:
    // runtime_error copies its message whatever it is given, so it is taken by reference.
    MexFailure(std::string errorIdentifier, const std::string& message)
        : std::runtime_error(message), identifier(std::move(errorIdentifier)) {}

    // MATLAB error identifier, "vexora:<area>:<mnemonic>".
    std::string identifier;
};

// Throws a MexFailure; `identifier` is a literal or a text of the status tables.
[[noreturn]] void raiseError(const char* identifier, const std::string& message);
