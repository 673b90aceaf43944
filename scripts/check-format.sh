#!/usr/bin/env bash
# Checks that every C++ source of the tree is laid out as .clang-format says,
# with clang-format 14 (the version the settings were derived with): the
# gateway's folders, the callback relay, the simulated SDK, the hosts, the
# tests and the benchmarks. First, that a source laid out otherwise is caught.
# Usage: scripts/check-format.sh [--fix]   (--fix lays the failing files out)
# Ends with "N passed, N failed", one count per file; exits non-zero on any
# failure.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
format=clang-format-14
folders=(gateway mex_api core device stream lsl app sdk callback_relay sim hosts tests bench)

if ! command -v "$format" >/dev/null; then
    echo "$format is missing (Debian's clang-format-14)"
    echo "0 passed, 1 failed"
    exit 1
fi
cd "$root" || exit 1

# A source laid out otherwise must fail, or the check below could not.
if printf 'int  f( ){return 0;}\n' | "$format" --dry-run --Werror --assume-filename=core/probe.cpp >/dev/null 2>&1; then
    echo "clang-format accepted a badly laid out source: is .clang-format read?"
    echo "0 passed, 1 failed"
    exit 1
fi

mapfile -t sources < <(find "${folders[@]}" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cpp' \) |
    sort)
if [ "${1:-}" = "--fix" ]; then
    "$format" -i "${sources[@]}"
fi
# One process per file, in parallel: each prints its verdict.
# shellcheck disable=SC2016  # the script is sh -c's own: its $0 and $1 expand there
results=$(printf '%s\0' "${sources[@]}" | xargs -0 -P "$(nproc)" -n 1 sh -c \
    'if "$0" --dry-run --Werror "$1" >/dev/null 2>&1; then echo "ok $1"; else echo "FAIL $1 (clang-format-14 -i $1)"; fi' \
    "$format")
grep '^FAIL ' <<<"$results"
passed=$(grep -c '^ok ' <<<"$results")
failed=$(grep -c '^FAIL ' <<<"$results")
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
