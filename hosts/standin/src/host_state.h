// The process-wide state MATLAB keeps for one MEX file: the lock count, the
// exit hook, the scheduled failures of mxArrayToString, and whether
// uninitialised matrices are poisoned.
#pragma once

namespace standin::detail {

using ExitHook = void (*)(void);

void lock();
void unlock();  // at 0 stays 0 and counts an underflow
bool isLocked();
void registerExitHook(ExitHook hook);
// MATLAB exiting: the lock no longer matters.
void resetLockCount();
// Whether this conversion of a char array is one a test asked to fail.
bool nextConversionFails();
// Whether mxCreateUninitNumericMatrix poisons the elements it leaves unset.
bool poisonsUninitialised();

}  // namespace standin::detail
