#include "core/gateway_failure.h"

void raiseError(const char* identifier, const std::string& message) {
    throw GatewayFailure(std::string(identifier), message);
}
