// The chunk callback handed to the SDK by start_stream, onDeviceChunk, is
// declared with the other SDK callbacks in core/sdk_callbacks.h.
#pragma once

#include "core/sdk_callbacks.h"
