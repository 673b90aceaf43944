#!/usr/bin/env bash
# The tier of the Lab Streaming Layer: builds liblsl and liblsl-Matlab from
# the source snapshots beside the project (../shared/vendor, or VENDOR), and
# the tests' own liblsl programs, into build/lsl; then runs the LSL tests in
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
[ -f "$vendor/liblsl-1.17.7.tar.gz" ] && [ -f "$vendor/liblsl-Matlab.tar.gz" ] && [ -f "$vendor/lsl_api.cfg" ] ||
    skip "no liblsl sources in $vendor (see docs/building.md)"
unshare -rn true 2>/dev/null || skip "unshare -rn cannot make a network namespace here"

mkdir -p "$build"
cd "$build" || exit 1
# liblsl, as the vendor's notes say: Debian's pugixml, CMake 3.25.
if [ ! -f liblsl-build/liblsl.so ]; then
    rm -rf liblsl-1.17.7 liblsl-build
    tar xzf "$vendor/liblsl-1.17.7.tar.gz" || exit 1
    sed -i 's/cmake_minimum_required(VERSION 3.28)/cmake_minimum_required(VERSION 3.25)/' liblsl-1.17.7/cmake/LSLCMake.cmake
    cmake -S liblsl-1.17.7 -B liblsl-build -DLSL_FETCH_PUGIXML=OFF -DCMAKE_BUILD_TYPE=Release >liblsl.log 2>&1 &&
        cmake --build liblsl-build -j "$(nproc)" >>liblsl.log 2>&1 || { tail -n 30 liblsl.log; exit 1; }
fi
# The tests' programs, linked to it as any lab program is.
for program in lsl_consumer lsl_marker_sender; do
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
unshare -rn sh -c 'ip link set lo up && exec octave-cli --no-gui --norc --no-history --quiet --eval "$0"' \
    "addpath('$root/tests/lsl'); exit(run_lsl_tests('$mex_dir', '$build', '$build/liblsl-Matlab', '$build/work') > 0)"
