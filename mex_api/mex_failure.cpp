/*
 * Packs the identifier and message into a MexFailure and throws it.
 */
#include "mex_api/mex_failure.h"

void raiseError(const char* identifier, const std::string& message) {
    throw MexFailure(std::string(identifier), message);
}
