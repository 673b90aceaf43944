// The two ways every SDK call is made. The SDK may let native exceptions
// escape its C interface; they must never reach MATLAB unnamed.
#pragma once

#include <exception>
#include <string>

#include "core/gateway_failure.h"

// Runs `call` (which may also run gateway checks around the SDK call) and
// returns its result. A GatewayFailure passes unchanged; any other exception
// becomes "vexora:sdk:nativeException" naming the SDK function `name`.
template <typename Call>
decltype(auto) sdkCall(const char* name, Call&& call) {
    try {
        return call();
    } catch (const GatewayFailure&) {
        throw;
    } catch (const std::exception& error) {
        raiseError("vexora:sdk:nativeException", std::string(name) + " threw native exception: " + error.what());
    } catch (...) {
        raiseError("vexora:sdk:nativeException", std::string(name) + " threw an unknown native exception.");
    }
}

// Runs `call` and swallows whatever it throws, a GatewayFailure included. A query
// made through it stores into a variable the caller set to false beforehand,
// so a throwing SDK reads as false.
template <typename Call>
void sdkCallQuiet(Call&& call) noexcept {
    try {
        call();
    } catch (...) {
    }
}
