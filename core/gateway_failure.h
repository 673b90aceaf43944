// The gateway's one exception type for failures it detects itself, and the
// helper that throws it. Only a binding's reporting place (the MEX entry
// point) turns it into what its host shows; everything below it throws.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

class GatewayFailure : public std::runtime_error {
public:
    // runtime_error copies its message whatever it is given, so it is taken by reference.
    GatewayFailure(std::string errorIdentifier, const std::string& message)
        : std::runtime_error(message), identifier(std::move(errorIdentifier)) {}

    // The error identifier, "vexora:<area>:<mnemonic>", as MATLAB shows it.
    std::string identifier;
};

// Throws a GatewayFailure; `identifier` is a literal or a text of the status tables.
[[noreturn]] void raiseError(const char* identifier, const std::string& message);
