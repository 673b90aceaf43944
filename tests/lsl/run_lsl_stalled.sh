#!/usr/bin/env bash
# The gateway's resident size while an LSL consumer stops pulling for
# minutes: LYX at 16000 Hz, the outlet's default buffer (10 s), the consumer
# stopped (SIGSTOP) for SECONDS (300 by default) and then continued. Prints
# the largest rise over the size before the stop and the bound; the figure
# goes into bench/README.md. Needs the LSL tier's build (run
# tests/lsl/run_lsl_tier.sh once); runs in the same loopback-only network
# namespace.
# Usage: tests/lsl/run_lsl_stalled.sh OCTAVE_LIB_DIR [SECONDS [BUFFER_S]]
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
mex_dir=$1
seconds=${2:-300}
buffer=${3:-10}
vendor=$root/../shared/vendor
build="$root/build/lsl"
{ [ -x "$build/lsl_consumer" ] && [ -f "$build/liblsl-Matlab/bin/liblsl.so" ]; } ||
    { echo "run tests/lsl/run_lsl_tier.sh first: it builds liblsl and the consumer"; exit 1; }
mkdir -p "$build/work"
export LSLAPICFG="$vendor/lsl_api.cfg"
export LD_LIBRARY_PATH="$build/liblsl-build${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
# shellcheck disable=SC2016  # $0 is sh -c's own argument, the Octave command below
unshare -rn sh -c 'ip link set lo up && exec octave-cli --no-gui --norc --no-history --quiet --eval "$0"' \
    "addpath('$root/toolbox'); addpath('$mex_dir'); addpath('$root/tests/lsl'); addpath('$root/tests/support');
     lsl_fixture(struct('tools', '$build', 'work', '$build/work', 'liblsl', '$build/liblsl-Matlab/bin/liblsl.so'));
     r = lsl_stalled_run($seconds, $buffer);
     fprintf('consumer stopped %d s, buffer %d s: resident %.0f MB before, at most %.1f MB more (bound %.1f MB); the consumer missed %d samples\n', ...
             $seconds, $buffer, r.before_mb, r.growth_mb, r.bound_mb, r.missed);"
