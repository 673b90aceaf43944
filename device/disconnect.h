// The "disconnect" command: the device let go of, the manager released.
#pragma once

#include "mex.h"

mxArray* handleDisconnect(const mxArray* payload);
