#!/usr/bin/env bash
# Runs every test tier on a fresh Debian machine, installing what is missing,
# after a first stage of seconds that checks the style of the sources (the
# C++ layout, the MATLAB-language files' syntax and layout, the layering of
# the gateway's includes, the shell and Python scripts), then:
#   1. unit tests on the stand-in host with the simulated SDK, each
#      benchmark run once briefly, and clang-tidy over the gateway's sources
#   2. the same under AddressSanitizer and UndefinedBehaviorSanitizer
#   3. the same again under ThreadSanitizer (the concurrency tests are there for it)
#   4. the coverage-guided fuzzer of the gateway, for a bounded time from its
#      seed corpus, then its line coverage of the product folders
#   5. the MATLAB-language tests in GNU Octave, loading the built MEX files
#   6. recordings in EDF+ and BDF+ opened by readers we did not write
#      (MNE-Python, BioSig, EDFlib), BrainVision and EEGLAB files (MNE-Python,
#      neo, BioSig) and BIDS datasets (the BIDS validator, offline, and
#      MNE-Python), also recordings cut short by a kill, an interrupt or a
#      file-size limit
#   7. the Windows build (MinGW-w64) driven through every command under Wine
#   8. the stream on the Lab Streaming Layer, with liblsl and liblsl-Matlab
#      built from ../shared/vendor, in a network namespace of loopback only
#      (skipped, with a notice, when the sources are not there)
# Ends with one line "N passed, N failed" over all tiers; exits non-zero on any failure.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
logs="$root/build/logs"

"$root/scripts/install-deps.sh" || exit 1
# The readers the recordings are checked with (tests/files/run_file_checks.sh).
"$root/scripts/install-deps.sh" octave-biosig python3-mne python3-neo python3-numpy python3-scipy gcc libc6-dev libedf-dev || exit 1
"$root/scripts/install-deps.sh" bids-validator || exit 1
mkdir -p "$logs"

total_passed=0
total_failed=0
status=0

# ctest closes with "NN% tests passed, F tests failed out of T".
count_ctest() {
    local log=$1 line
    line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
    if [ -z "$line" ]; then
        total_failed=$((total_failed + 1))
        return
    fi
    local failed_count all
    failed_count=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    all=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
    total_passed=$((total_passed + all - failed_count))
    total_failed=$((total_failed + failed_count))
}

# The Octave runners and the Windows smoke run close with "N passed, N failed"
# (the former seen through ctest -V with a "N: " prefix, one line per suite;
# the latter with the carriage returns of a Windows program). Every such line
# of the log counts; a line with a word before it ("mne: ...") is a part of a
# total that follows, and does not.
count_closing_line() {
    local log=$1 line found=0
    while IFS= read -r line; do
        found=1
        total_passed=$((total_passed + $(sed -E 's/.*: ([0-9]+) passed.*/\1/; s/^([0-9]+) passed.*/\1/' <<<"$line")))
        total_failed=$((total_failed + $(sed -E 's/.* ([0-9]+) failed$/\1/' <<<"$line")))
    done < <(tr -d '\r' <"$log" | grep -E '^([0-9]+: )?[0-9]+ passed, [0-9]+ failed$')
    if [ "$found" -eq 0 ]; then
        total_failed=$((total_failed + 1))
    fi
}

run_tier() {
    local title=$1 tree=$2 ctest_args=$3 counter=$4
    shift 4
    echo "=== $title"
    if ! "$root/scripts/build.sh" "$tree" "$@" >"$logs/$tree.build.log" 2>&1; then
        tail -n 60 "$logs/$tree.build.log"
        echo "build of $tree failed"
        total_failed=$((total_failed + 1))
        status=1
        return
    fi
    # shellcheck disable=SC2086
    (cd "$root/build/$tree" && ctest --output-on-failure --timeout 900 $ctest_args) 2>&1 | tee "$logs/$tree.ctest.log" |
        grep -E '^(.*\*\*\*Failed|.*tests passed|The following tests FAILED|[[:space:]]+[0-9]+ - )' || true
    [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
    "$counter" "$logs/$tree.ctest.log"
}

# C++ sources laid out as .clang-format says (clang-format 14). Seconds.
echo "=== C++ layout (scripts/check-format.sh)"
"$root/scripts/install-deps.sh" clang-format-14 >"$logs/cpp-format.log" 2>&1 || exit 1
"$root/scripts/check-format.sh" >>"$logs/cpp-format.log" 2>&1 || status=1
grep -vE '^[0-9]+ passed' "$logs/cpp-format.log" || true
count_closing_line "$logs/cpp-format.log"

# MATLAB-language files: only syntax MATLAB accepts too, laid out as
# .editorconfig says; the checker's own cases first. Seconds.
echo "=== MATLAB-language syntax and layout (scripts/check-matlab-syntax.py)"
"$root/scripts/install-deps.sh" python3 >"$logs/matlab-syntax.log" 2>&1 || exit 1
{
    python3 "$root/scripts/check-matlab-syntax.py" --self-test
    python3 "$root/scripts/check-matlab-syntax.py" "$root"
} >>"$logs/matlab-syntax.log" 2>&1 || status=1
grep -vE '^[0-9]+ passed' "$logs/matlab-syntax.log" | grep -E ': |self-test' || true
count_closing_line "$logs/matlab-syntax.log"

# Includes reach only down the layers of README.md's Layout; the check's own
# cases first. Seconds.
echo "=== layering of the gateway's includes (scripts/check-layers.sh)"
{
    "$root/scripts/check-layers.sh" --self-test
    "$root/scripts/check-layers.sh"
} >"$logs/layers.log" 2>&1 || status=1
grep -vE '^[0-9]+ passed' "$logs/layers.log" || true
count_closing_line "$logs/layers.log"

# Shell scripts by shellcheck, Python by pyflakes; the check's own cases
# first. Seconds.
echo "=== shell and Python scripts (scripts/check-scripts.sh)"
"$root/scripts/install-deps.sh" shellcheck pyflakes3 >"$logs/scripts.log" 2>&1 || exit 1
{
    "$root/scripts/check-scripts.sh" --self-test
    "$root/scripts/check-scripts.sh"
} >>"$logs/scripts.log" 2>&1 || status=1
grep -E '^(FAIL|    )' "$logs/scripts.log" || true
count_closing_line "$logs/scripts.log"

run_tier "unit tests (stand-in host, simulated SDK)" standin "-j $(nproc)" count_ctest -DVX_HOST=standin
# The benchmarks run once, briefly, so they cannot rot; their figures come
# from bench/README.md's command, never from this run.
echo "=== benchmarks, once briefly"
for bench in "$root"/build/standin/bin/*_bench; do
    name=$(basename "$bench")
    if "$bench" --benchmark_min_time=0.01 >"$logs/$name.log" 2>&1; then
        total_passed=$((total_passed + 1))
    else
        echo "FAIL $name (see $logs/$name.log)"
        total_failed=$((total_failed + 1))
        status=1
    fi
done

# clang-tidy over the gateway's sources with the stand-in build's compile
# commands; .clang-tidy names the checks. Under a minute on 2 cores.
echo "=== clang-tidy of the gateway's sources (scripts/check-tidy.sh)"
"$root/scripts/install-deps.sh" clang-tidy-14 >"$logs/tidy.log" 2>&1 || exit 1
"$root/scripts/check-tidy.sh" build/standin >>"$logs/tidy.log" 2>&1 || status=1
grep -E '^(FAIL|    )' "$logs/tidy.log" || true
count_closing_line "$logs/tidy.log"

run_tier "unit tests under AddressSanitizer + UndefinedBehaviorSanitizer" asan "-j $(nproc)" count_ctest -DVX_HOST=standin \
    -DVX_SANITIZE=address,undefined -DVX_BUILD_BENCHMARKS=OFF
run_tier "unit and concurrency tests under ThreadSanitizer" tsan "-j $(nproc)" count_ctest -DVX_HOST=standin -DVX_SANITIZE=thread \
    -DVX_BUILD_BENCHMARKS=OFF
# Bounded here; scripts/fuzz.sh 3600 4 is the long run.
echo "=== fuzzer of the gateway (libFuzzer, 60 s from the seed corpus)"
"$root/scripts/fuzz.sh" 60 >"$logs/fuzz.log" 2>&1 || status=1
grep -E '^(executions|corpus|line coverage|fuzz: |reproducer)' "$logs/fuzz.log" || tail -n 30 "$logs/fuzz.log"
count_closing_line "$logs/fuzz.log"

run_tier "MATLAB-language tests in GNU Octave" octave "-V -L octave|bench" count_closing_line -DVX_HOST=octave -DVX_BUILD_TESTS=ON
grep -E '^[0-9]+: (FAIL|    )' "$logs/octave.ctest.log" || true

echo "=== recordings opened by MNE-Python, BioSig, EDFlib and neo; BIDS datasets by the BIDS validator"
"$root/tests/files/run_file_checks.sh" "" "$root/build/octave/lib" >"$logs/files.log" 2>&1 || status=1
grep -E '^(FAIL|[0-9]+ passed)' "$logs/files.log" || tail -n 30 "$logs/files.log"
count_closing_line "$logs/files.log"

echo "=== recordings cut short: killed, interrupted, under a file-size limit"
crash_folder=$(mktemp -d)
"$root/tests/files/run_crash_checks.sh" "$crash_folder" "$root/build/octave/lib" >"$logs/crash.log" 2>&1 || status=1
grep -E '^(FAIL|    |[0-9]+ passed)' "$logs/crash.log" || tail -n 30 "$logs/crash.log"
count_closing_line "$logs/crash.log"
rm -rf "$crash_folder"

echo "=== Windows build under Wine"
"$root/scripts/test-windows.sh" >"$logs/windows.log" 2>&1 || status=1
grep -E '^(FAIL|[0-9]+ passed)' "$logs/windows.log" || tail -n 30 "$logs/windows.log"
count_closing_line "$logs/windows.log"

echo "=== the stream on the Lab Streaming Layer (liblsl, liblsl-Matlab; loopback only)"
"$root/scripts/install-deps.sh" libpugixml-dev iproute2 util-linux python3 python3-numpy >"$logs/lsl.log" 2>&1 || exit 1
"$root/tests/lsl/run_lsl_tier.sh" "$root/build/octave/lib" >>"$logs/lsl.log" 2>&1 || status=1
grep -E '^(LSL tier skipped|FAIL|    |[0-9]+ passed)' "$logs/lsl.log" || tail -n 30 "$logs/lsl.log"
count_closing_line "$logs/lsl.log"

echo "$total_passed passed, $total_failed failed"
[ "$status" -eq 0 ] && [ "$total_failed" -eq 0 ]
