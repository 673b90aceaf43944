#!/usr/bin/env bash
# The Windows tier: cross-builds vx_core_mex.mexw64, the stand-in host
# (mexstandin.dll) and the simulated SDK (vxcore.dll) with MinGW-w64, then
# runs the smoke host program vx_windows_smoke.exe under Wine, headless.
# Installs the cross compiler and Wine first when missing. Ends with the smoke
# run's "N passed, N failed"; exits non-zero on any failure.
# Usage: scripts/test-windows.sh [--install-only] [BUILD_DIR]
# BUILD_DIR (default build/h-win; relative to the tree's root) is where the
# cross build goes; VX_WINDOWS_BUILD_DIR names it too.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
install_only=false
if [ "${1:-}" = "--install-only" ]; then
    install_only=true
    shift
fi
tree=${1:-${VX_WINDOWS_BUILD_DIR:-build/h-win}}
case "$tree" in
    /*) ;;
    *) tree="$root/$tree" ;;
esac

"$root/scripts/install-deps.sh" cmake make g++-mingw-w64-x86-64-posix wine64 wine
"$install_only" && exit 0

mkdir -p "$tree"
cmake -S "$root" -B "$tree" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DVX_HOST=standin \
    -DVX_BUILD_TESTS=OFF -DVX_BUILD_BENCHMARKS=OFF >"$tree.configure.log" 2>&1 ||
    { cat "$tree.configure.log"; exit 1; }
cmake --build "$tree" -j "$(nproc)" >"$tree.build.log" 2>&1 ||
    { tail -n 60 "$tree.build.log"; exit 1; }

# A throwaway 64-bit prefix, made anew each run, with no display, so Wine makes
# it without windows; the Mono and Gecko installers it would offer are
# switched off, so nothing waits for an answer. Its own chatter (there is no
# 32-bit Wine here) goes to a log.
export WINEPREFIX="$tree/wineprefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
rm -rf "$WINEPREFIX"
{ timeout 300 wine wineboot --init >"$tree.wineboot.log" 2>&1 && timeout 300 wineserver --wait; } ||
    { cat "$tree.wineboot.log"; echo "creating the Wine prefix failed"; exit 1; }

# The MEX file's DLLs (stand-in host, simulated SDK, C++ runtime) sit beside
# the .exe in bin/, where Windows looks first.
status=0
(cd "$tree/bin" && timeout 300 wine ./vx_windows_smoke.exe ../lib/vx_core_mex.mexw64 </dev/null) || status=$?
timeout 60 wineserver --kill >/dev/null 2>&1 || true
[ "$status" -ne 124 ] || echo "the smoke run did not end within 300 s"
exit "$status"
