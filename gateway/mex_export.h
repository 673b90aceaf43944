// Symbols the host looks up in the MEX file.
#pragma once

#if defined(_WIN32)
#define VX_MEX_EXPORT __declspec(dllexport)
#else
#define VX_MEX_EXPORT __attribute__((visibility("default")))
#endif
