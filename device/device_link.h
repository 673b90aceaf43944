// The device link: the current manager's disconnect callback and the token
// it is registered with. A link begins with each new manager (connect) and
// ends with its teardown; a report from a link since ended is ignored.
#pragma once

#include "core/sdk_callbacks.h"
#include "vxcore.h"

// MATLAB's thread (connect), for a new manager: begins its link, not lost,
// and registers the disconnect callback with the link's token. Never fails
// because of the SDK.
void openDeviceLink(VxEegManager* manager);

// MATLAB's thread (teardown): registers the disconnect callback again with
// the current link's token; it is never set to null. Never fails because of
// the SDK.
void registerLinkCallback(VxEegManager* manager);

// MATLAB's thread (teardown), once the manager is gone: there is no link.
void endDeviceLink();

// The disconnect callback, onDeviceDisconnect, is declared with the other SDK
// callbacks in core/sdk_callbacks.h.
