#!/usr/bin/env bash
# Runs every test tier on a fresh Debian machine, installing what is missing,
# after a first stage of seconds that checks the style of the sources (the
# C++ layout, the MATLAB-language files' syntax and layout, the layering of
# the gateway's includes and of the toolbox's calls, the shell and Python
# scripts), then:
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
#   9. recordings in the analysis tools themselves, EEGLAB and FieldTrip
#      from ../shared/vendor in Octave: epochs, averages, events (skipped,
#      with a notice, when the snapshots are not there)
# Tiers 1 to 4 (the compilers' lane) run beside tiers 5 to 9 (the host's
# lane, in real time); each lane runs its tiers one after another. Ends with
# each tier's seconds and one line "N passed, N failed" over all tiers;
# exits non-zero on any failure.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
logs="$root/build/logs"

"$root/scripts/install-deps.sh" || exit 1
# The readers the recordings are checked with (tests/files/run_file_checks.sh).
"$root/scripts/install-deps.sh" octave-biosig python3-mne python3-neo python3-numpy python3-scipy gcc libc6-dev libedf-dev || exit 1
"$root/scripts/install-deps.sh" bids-validator || exit 1
mkdir -p "$logs"
rm -f "$logs"/*.out "$logs"/*.rc "$logs"/*.seconds "$logs"/*.started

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

# A tier writes its logs under $logs/NAME.*: what it prints (NAME.out),
# its exit status (NAME.rc) and its seconds (NAME.seconds). Tiers run in
# lanes, each lane one after another, the lanes side by side; the totals
# are counted from the logs once every lane is done, in the order below.
tier_begin() {
    : >"$logs/$1.out"
    date +%s >"$logs/$1.started"
}

tier_end() {
    local name=$1 rc=$2
    echo "$rc" >"$logs/$name.rc"
    echo $(($(date +%s) - $(cat "$logs/$name.started"))) >"$logs/$name.seconds"
}

# A CMake tree built and its tests run by ctest.
ctest_tier() {
    local name=$1 tree=$2 ctest_args=$3
    shift 3
    tier_begin "$name"
    # Builds yield to the tests of the other lane, which run in real time;
    # the tests themselves (the simulated headset's are timed too) do not.
    if ! nice -n 10 "$root/scripts/build.sh" "$tree" "$@" >"$logs/$tree.build.log" 2>&1; then
        { tail -n 60 "$logs/$tree.build.log"; echo "build of $tree failed"; } >>"$logs/$name.out"
        : >"$logs/$tree.ctest.log"
        tier_end "$name" 1
        return
    fi
    # shellcheck disable=SC2086
    (cd "$root/build/$tree" && ctest --output-on-failure --timeout 900 $ctest_args) >"$logs/$tree.ctest.log" 2>&1
    local rc=$?
    grep -E '^(.*\*\*\*Failed|.*tests passed|The following tests FAILED|[[:space:]]+[0-9]+ - )' "$logs/$tree.ctest.log" \
        >>"$logs/$name.out"
    tier_end "$name" "$rc"
}

# A command whose output ends with "N passed, N failed" lines; FILTER picks
# what is shown of it.
script_tier() {
    local name=$1 filter=$2
    shift 2
    tier_begin "$name"
    "$@" >"$logs/$name.log" 2>&1
    local rc=$?
    grep -E "$filter" "$logs/$name.log" >>"$logs/$name.out" || tail -n 30 "$logs/$name.log" >>"$logs/$name.out"
    tier_end "$name" "$rc"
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

# Calls of the toolbox reach only down its modules (README.md, Toolbox
# layout); the check's own cases first. Seconds.
echo "=== layering of the toolbox's modules (scripts/check-toolbox-layers.py)"
{
    python3 "$root/scripts/check-toolbox-layers.py" --self-test
    python3 "$root/scripts/check-toolbox-layers.py" "$root"
} >"$logs/toolbox-layers.log" 2>&1 || status=1
grep -vE '^[0-9]+ passed' "$logs/toolbox-layers.log" || true
count_closing_line "$logs/toolbox-layers.log"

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

standin_tier() {
    ctest_tier standin standin "-j $(nproc)" -DVX_HOST=standin
    # The benchmarks run once, briefly, so they cannot rot; their figures
    # come from bench/README.md's command, never from this run.
    tier_begin benchmarks
    local bench name failed=0
    for bench in "$root"/build/standin/bin/*_bench; do
        name=$(basename "$bench")
        if "$bench" --benchmark_min_time=0.01 >"$logs/$name.log" 2>&1; then
            echo "PASS $name"
        else
            echo "FAIL $name (see $logs/$name.log)"
            failed=$((failed + 1))
        fi
    done >"$logs/benchmarks.log"
    grep '^FAIL' "$logs/benchmarks.log" >>"$logs/benchmarks.out"
    echo "$(grep -c '^PASS' "$logs/benchmarks.log") passed, $failed failed" >>"$logs/benchmarks.log"
    tier_end benchmarks "$failed"
    # clang-tidy over the gateway's sources with the stand-in build's compile
    # commands; .clang-tidy names the checks. Under a minute on 2 cores.
    "$root/scripts/install-deps.sh" clang-tidy-14 >"$logs/tidy.install.log" 2>&1 || exit 1
    script_tier tidy '^(FAIL|    )' nice -n 10 "$root/scripts/check-tidy.sh" build/standin
}

# Lane 1: what the compilers and sanitizers keep busy.
compiler_lane() {
    standin_tier
    ctest_tier asan asan "-j $(nproc)" -DVX_HOST=standin -DVX_SANITIZE=address,undefined -DVX_BUILD_BENCHMARKS=OFF
    ctest_tier tsan tsan "-j $(nproc)" -DVX_HOST=standin -DVX_SANITIZE=thread -DVX_BUILD_BENCHMARKS=OFF
    # Bounded here; scripts/fuzz.sh 3600 4 is the long run.
    script_tier fuzz '^(executions|corpus|line coverage|fuzz: |reproducer)' nice -n 10 "$root/scripts/fuzz.sh" 60
}

# Lane 2: the host, in real time: the MATLAB-language suites, then what
# reads their files, the Windows build, the Lab Streaming Layer and the
# analysis tools.
host_lane() {
    ctest_tier octave octave "-j 2 -V -L octave|bench" -DVX_HOST=octave -DVX_BUILD_TESTS=ON
    grep -E '^[0-9]+: (FAIL|    )' "$logs/octave.ctest.log" >>"$logs/octave.out"
    script_tier files '^(FAIL|[0-9]+ passed)' "$root/tests/files/run_file_checks.sh" "" "$root/build/octave/lib"
    local crash_folder
    crash_folder=$(mktemp -d)
    script_tier crash '^(FAIL|    |[0-9]+ passed)' "$root/tests/files/run_crash_checks.sh" "$crash_folder" \
        "$root/build/octave/lib"
    rm -rf "$crash_folder"
    script_tier windows '^(FAIL|[0-9]+ passed)' "$root/scripts/test-windows.sh"
    "$root/scripts/install-deps.sh" libpugixml-dev iproute2 util-linux python3 python3-numpy >"$logs/lsl.install.log" 2>&1 ||
        exit 1
    script_tier lsl '^(LSL tier skipped|FAIL|    |[0-9]+ passed)' "$root/tests/lsl/run_lsl_tier.sh" "$root/build/octave/lib"
    script_tier analysis '^(analysis tier skipped|FAIL|    [^ ]|[0-9]+ passed)' "$root/tests/analysis/run_analysis_tier.sh" \
        "$root/build/octave/lib"
}

compiler_lane &
compiler_pid=$!
host_lane &
host_pid=$!
wait "$compiler_pid" || status=1
wait "$host_pid" || status=1

# name, title, counter and its log: in the order they are reported.
tiers=(
    "standin|unit tests (stand-in host, simulated SDK)|count_ctest standin.ctest.log"
    "benchmarks|benchmarks, once briefly|count_closing_line benchmarks.log"
    "tidy|clang-tidy of the gateway's sources (scripts/check-tidy.sh)|count_closing_line tidy.log"
    "asan|unit tests under AddressSanitizer + UndefinedBehaviorSanitizer|count_ctest asan.ctest.log"
    "tsan|unit and concurrency tests under ThreadSanitizer|count_ctest tsan.ctest.log"
    "fuzz|fuzzer of the gateway (libFuzzer, 60 s from the seed corpus)|count_closing_line fuzz.log"
    "octave|MATLAB-language tests in GNU Octave|count_closing_line octave.ctest.log"
    "files|recordings opened by MNE-Python, BioSig, EDFlib and neo; BIDS datasets by the BIDS validator|count_closing_line files.log"
    "crash|recordings cut short: killed, interrupted, under a file-size limit|count_closing_line crash.log"
    "windows|Windows build under Wine|count_closing_line windows.log"
    "lsl|the stream on the Lab Streaming Layer (liblsl, liblsl-Matlab; loopback only)|count_closing_line lsl.log"
    "analysis|recordings in EEGLAB and FieldTrip themselves (epochs, averages, events)|count_closing_line analysis.log"
)
for entry in "${tiers[@]}"; do
    IFS='|' read -r name title counter <<<"$entry"
    echo "=== $title"
    cat "$logs/$name.out" 2>/dev/null
    read -r count_with log_name <<<"$counter"
    log="$logs/$log_name"
    [ -f "$log" ] || : >"$log"
    "$count_with" "$log"
    [ "$(cat "$logs/$name.rc" 2>/dev/null || echo 1)" -eq 0 ] || status=1
done

echo "=== seconds per tier (lane 1: compilers; lane 2: the host, in real time)"
for entry in "${tiers[@]}"; do
    IFS='|' read -r name _ <<<"$entry"
    printf '%-12s %6s s\n' "$name" "$(cat "$logs/$name.seconds" 2>/dev/null || echo '?')"
done
echo "whole command: $SECONDS s"
echo "$total_passed passed, $total_failed failed"
[ "$status" -eq 0 ] && [ "$total_failed" -eq 0 ]
