// Texts by which the gateway names itself in its results.
#pragma once

inline constexpr const char* kBackendName = "vexora-matlab-api";
inline constexpr const char* kBackendVariant = "mex";
inline constexpr const char* kBackendMode = "persistent";
