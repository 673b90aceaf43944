#!/usr/bin/env bash
# The LSL outlet's hop (bench/lsl_hop.cpp): how late a sample reaches a
# liblsl consumer and what the producing process spends, the gateway's
# outlet against a native liblsl producer, LYX at each rate. Needs the LSL
# tier's liblsl (run tests/lsl/run_lsl_tier.sh once) and a stand-in build;
# runs in a loopback-only network namespace. The figures go into
# bench/README.md.
# Usage: tests/lsl/run_lsl_hop.sh STANDIN_BUILD_DIR [SECONDS [ROUNDS [RATE_HZ ...]]]
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
standin=$1
shift
vendor=$root/../shared/vendor
build="$root/build/lsl"
[ -f "$build/liblsl-build/liblsl.so" ] || { echo "run tests/lsl/run_lsl_tier.sh first: it builds liblsl"; exit 1; }
[ -x "$standin/bin/lsl_hop" ] || { echo "no $standin/bin/lsl_hop: build the stand-in host first"; exit 1; }
export LSLAPICFG="$vendor/lsl_api.cfg"
# shellcheck disable=SC2016  # $0 and $@ are sh -c's own arguments
unshare -rn sh -c 'ip link set lo up && exec "$0" "$@"' "$standin/bin/lsl_hop" "$build/liblsl-build/liblsl.so" "$@"
