# Cross-building for 64-bit Windows with Debian's MinGW-w64, posix thread
# model (std::thread, std::mutex and std::condition_variable need it; the
# win32 variant of GCC 12 lacks them).
# Usage: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DVX_HOST=standin ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_vx_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_vx_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_vx_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_vx_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${_vx_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ runtime stays in its DLLs (no -static): every module of the process
# must share one copy of it, see hosts/windows/CMakeLists.txt.
