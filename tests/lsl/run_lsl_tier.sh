#!/usr/bin/env bash
# The tier of the Lab Streaming Layer: builds liblsl (installed into
# build/lsl/prefix), liblsl-Matlab and LabRecorder's command-line recorder
# LabRecorderCLI from the source snapshots beside the project
# (../shared/vendor, or VENDOR), unpacks pyxdf (pure Python, run by Debian's
# /usr/bin/python3 with its numpy), and builds the tests' own liblsl
# programs, into build/lsl; each is built once and kept. Then runs the LSL tests in
# Octave inside a network namespace that has only the loopback interface,
# with LSLAPICFG pointing at the vendor's loopback-only configuration, so
# no test sends to any other address.
# Usage: tests/lsl/run_lsl_tier.sh OCTAVE_LIB_DIR [VENDOR]
# Ends with "N passed, N failed"; without the snapshots it prints
# "LSL tier skipped: ..." and "0 passed, 0 failed".
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
mex_dir=$1
vendor=${2:-$root/../shared/vendor}
build="$root/build/lsl"

skip() {
    echo "LSL tier skipped: $1"
    echo "0 passed, 0 failed"
    exit 0
}
{ [ -f "$vendor/liblsl-1.17.7.tar.gz" ] && [ -f "$vendor/liblsl-Matlab.tar.gz" ] && [ -f "$vendor/lsl_api.cfg" ] &&
    [ -f "$vendor/App-LabRecorder.tar.gz" ] && [ -f "$vendor/pyxdf.tar.gz" ]; } ||
    skip "no liblsl sources in $vendor (see docs/building.md)"
unshare -rn true 2>/dev/null || skip "unshare -rn cannot make a network namespace here"

mkdir -p "$build"
cd "$build" || exit 1
# liblsl, as the vendor's notes say: Debian's pugixml, CMake 3.25.
if [ ! -f liblsl-build/liblsl.so ]; then
    rm -rf liblsl-1.17.7 liblsl-build
    tar xzf "$vendor/liblsl-1.17.7.tar.gz" || exit 1
    sed -i 's/cmake_minimum_required(VERSION 3.28)/cmake_minimum_required(VERSION 3.25)/' liblsl-1.17.7/cmake/LSLCMake.cmake
    { cmake -S liblsl-1.17.7 -B liblsl-build -DLSL_FETCH_PUGIXML=OFF -DCMAKE_BUILD_TYPE=Release >liblsl.log 2>&1 &&
        cmake --build liblsl-build -j "$(nproc)" >>liblsl.log 2>&1; } || { tail -n 30 liblsl.log; exit 1; }
fi
# Installed into a prefix of its own, where LabRecorder's CMake finds it.
if [ ! -f prefix/lib/cmake/LSL/LSLConfig.cmake ] && [ ! -f prefix/share/LSL/LSLConfig.cmake ]; then
    cmake --install liblsl-build --prefix "$build/prefix" >>liblsl.log 2>&1 || { tail -n 30 liblsl.log; exit 1; }
fi
# LabRecorderCLI, without Qt, against that liblsl (never fetched: the
# snapshot's fallback to the network is switched off).
if [ ! -x labrecorder-build/LabRecorderCLI ]; then
    rm -rf App-LabRecorder labrecorder-build
    tar xzf "$vendor/App-LabRecorder.tar.gz" || exit 1
    sed -i 's/cmake_minimum_required(VERSION 3.28)/cmake_minimum_required(VERSION 3.25)/' App-LabRecorder/CMakeLists.txt
    { cmake -S App-LabRecorder -B labrecorder-build -DLABRECORDER_BUILD_GUI=OFF -DLSL_FETCH_IF_MISSING=OFF \
        -DLSL_INSTALL_ROOT="$build/prefix" -DCMAKE_PREFIX_PATH="$build/prefix" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_BUILD_RPATH="$build/prefix/lib" >labrecorder.log 2>&1 &&
        cmake --build labrecorder-build -j "$(nproc)" --target LabRecorderCLI >>labrecorder.log 2>&1; } ||
        { tail -n 30 labrecorder.log; exit 1; }
fi
# pyxdf, read from its sources. Its version module is written by its
# packaging tool at build time; a snapshot run in place needs one.
if [ ! -f pyxdf/src/pyxdf/__version__.py ]; then
    rm -rf pyxdf
    tar xzf "$vendor/pyxdf.tar.gz" || exit 1
    echo '__version__ = "0+snapshot"' >pyxdf/src/pyxdf/__version__.py
fi
/usr/bin/python3 -c 'import numpy' || { echo "Debian's python3-numpy is needed for pyxdf"; exit 1; }
# The tests' programs, linked to it as any lab program is.
for program in lsl_consumer lsl_marker_sender lsl_marker_consumer; do
    if [ ! -x "$program" ] || [ "$root/tests/lsl/$program.cpp" -nt "$program" ]; then
        g++ -std=c++17 -O2 -Wall -Wextra -Werror -I liblsl-1.17.7/include "$root/tests/lsl/$program.cpp" -o "$program" \
            -L liblsl-build -llsl -Wl,-rpath,"$build/liblsl-build" || exit 1
    fi
done
# liblsl-Matlab's MEX files, built by Octave's mex, with liblsl beside them.
if [ ! -f liblsl-Matlab/bin/lsl_loadlib_.mex ]; then
    rm -rf liblsl-Matlab
    tar xzf "$vendor/liblsl-Matlab.tar.gz" || exit 1
    mkdir -p liblsl-Matlab/bin
    (cd liblsl-Matlab && for source in mex/*.c; do
        name=$(basename "$source" .c)
        mkoctfile --mex -I../liblsl-1.17.7/include -Imex "$source" -o "bin/$name.mex" >/dev/null 2>>../liblsl-matlab.log &
        while [ "$(jobs -r | wc -l)" -ge "$(nproc)" ]; do wait -n; done
    done; wait) || exit 1
fi
ln -sf "$build/liblsl-build/liblsl.so" liblsl-Matlab/bin/liblsl.so
mkdir -p work

export LSLAPICFG="$vendor/lsl_api.cfg"
# liblsl where the loader finds it, as its release package puts it: the
# README's block and the help examples open it without 'Library'.
export LD_LIBRARY_PATH="$build/liblsl-build${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
# shellcheck disable=SC2016  # $0 is sh -c's own argument, the Octave command below
unshare -rn sh -c 'ip link set lo up && exec octave-cli --no-gui --norc --no-history --quiet --eval "$0"' \
    "addpath('$root/tests/lsl'); exit(run_lsl_tests('$mex_dir', '$build', '$build/liblsl-Matlab', '$build/work') > 0)"
