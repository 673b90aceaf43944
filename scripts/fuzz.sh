#!/usr/bin/env bash
# Fuzzes the gateway with libFuzzer (tests/fuzz/README.md) on a Debian
# machine, installing what is missing:
#   1. builds the fuzzer in build/fuzz (clang, AddressSanitizer and
#      UndefinedBehaviorSanitizer, coverage guidance on the gateway's folders)
#   2. copies the seed corpus tests/fuzz/corpus into build/fuzz/corpus and
#      fuzzes for the given time; prints executions per second and the corpus
#      size, and any crash with its reproducer
#   3. unless --no-coverage: builds the fuzzer again in build/fuzz-cov with
#      line coverage of the gateway, replays the final corpus through it and
#      prints the line coverage of gateway/, mex_api/, core/, device/ and
#      stream/
# Usage: scripts/fuzz.sh [seconds (60)] [jobs (1)] [--no-coverage]
# Ends with one line "N passed, N failed" (one check: the run found nothing
# and every step worked); exits non-zero when it failed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

seconds=60
jobs=1
coverage=1
positional=()
for argument in "$@"; do
    case "$argument" in
        --no-coverage) coverage=0 ;;
        -h | --help)
            sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'
            exit 0
            ;;
        *) positional+=("$argument") ;;
    esac
done
[ ${#positional[@]} -ge 1 ] && seconds=${positional[0]}
[ ${#positional[@]} -ge 2 ] && jobs=${positional[1]}
if ! [[ "$seconds" =~ ^[0-9]+$ && "$jobs" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: scripts/fuzz.sh [seconds] [jobs] [--no-coverage]" >&2
    exit 2
fi

finish() {
    if [ "$1" -eq 0 ]; then
        echo "1 passed, 0 failed"
    else
        echo "0 passed, 1 failed"
    fi
    exit "$1"
}

# clang 14 with libFuzzer's runtime; llvm-14 brings llvm-profdata-14 and llvm-cov-14.
"$root/scripts/install-deps.sh" cmake make clang libclang-rt-14-dev llvm-14 || finish 1

fuzz_build="$root/build/fuzz"
cov_build="$root/build/fuzz-cov"
cores=$(nproc 2>/dev/null || echo 2)
parallel=$((cores < 4 ? cores : 4))

# configure_and_build FOLDER LOG [cmake options...]: only the fuzzer target.
configure_and_build() {
    local folder=$1 log=$2
    shift 2
    mkdir -p "$folder"
    if ! CC=clang CXX=clang++ cmake -S "$root" -B "$folder" -DVX_HOST=standin -DVX_BUILD_FUZZER=ON \
        -DVX_BUILD_TESTS=OFF -DVX_BUILD_BENCHMARKS=OFF "$@" >"$log" 2>&1 ||
        ! cmake --build "$folder" --target gateway_fuzzer -j "$parallel" >>"$log" 2>&1; then
        tail -n 30 "$log"
        echo "fuzz: building in $folder failed (log: $log)"
        return 1
    fi
}

started=$(date +%s)
echo "=== fuzz: building build/fuzz"
# -O1 keeps the build quick; -g gives crash reports their lines.
configure_and_build "$fuzz_build" "$fuzz_build/build.log" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g" || finish 1

corpus="$fuzz_build/corpus"
artifacts="$fuzz_build/artifacts"
log="$fuzz_build/fuzz.log"
rm -rf "$corpus" "$artifacts"
mkdir -p "$corpus" "$artifacts"
cp "$root/tests/fuzz/corpus/"* "$corpus/"
# Inputs that once found a fault run first, with the seeds.
if [ -d "$root/tests/fuzz/regressions" ]; then
    find "$root/tests/fuzz/regressions" -type f ! -name '*.md' -exec cp {} "$corpus/" \;
fi

echo "=== fuzz: ${seconds} s, $jobs job(s), seeds from tests/fuzz/corpus ($(find "$corpus" -type f | wc -l) files)"
# The fuzzer avoids the gateway's 10 s and 30 s waits and itself reports a
# call slower than 5 s; a timeout is a finding too.
options=(-max_total_time="$seconds" -timeout=60 -max_len=512 -rss_limit_mb=4096 -print_final_stats=1
    -artifact_prefix="$artifacts/")
if [ "$jobs" -gt 1 ]; then
    options+=(-fork="$jobs")
fi
(cd "$fuzz_build" && ./bin/gateway_fuzzer "${options[@]}" "$corpus") >"$log" 2>&1
fuzz_status=$?

executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
per_second=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
if [ -z "$per_second" ]; then
    # Fork mode reports its totals on its status lines instead.
    last=$(grep -E '^#[0-9]+: cov:.* time: [0-9]+s' "$log" | tail -n 1)
    if [ -n "$last" ]; then
        executions=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$last")
        elapsed=$(sed -E 's/.* time: ([0-9]+)s.*/\1/' <<<"$last")
        per_second=$((executions / (elapsed > 0 ? elapsed : 1)))
    fi
fi
files=$(find "$corpus" -type f | wc -l)
bytes=$(find "$corpus" -type f -printf '%s\n' | awk '{ total += $1 } END { print total + 0 }')
echo "executions: ${executions:-?} (${per_second:-?} per second)"
echo "corpus: $files files, $bytes bytes ($corpus)"

failed=0
found=$(find "$artifacts" -type f | sort)
if [ "$fuzz_status" -ne 0 ] || [ -n "$found" ]; then
    failed=1
    echo "fuzz: the run found a problem (exit status $fuzz_status; log: $log)"
    grep -E -A 40 'invariant broken|ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|runtime error:' "$log" |
        head -n 60
    for artifact in $found; do
        echo "reproducer: $artifact"
        echo "  replay: (cd build/fuzz && VX_FUZZ_TRACE=1 ./bin/gateway_fuzzer $artifact)"
    done
fi

if [ "$coverage" -eq 1 ]; then
    echo "=== fuzz: line coverage of the gateway, replaying the corpus (build/fuzz-cov)"
    if configure_and_build "$cov_build" "$cov_build/build.log" -DCMAKE_BUILD_TYPE=Debug -DVX_FUZZER_COVERAGE=ON; then
        profiles="$cov_build/profiles"
        rm -rf "$profiles"
        mkdir -p "$profiles"
        if ! (cd "$cov_build" && LLVM_PROFILE_FILE="$profiles/replay-%p.profraw" \
            ./bin/gateway_fuzzer -runs=0 -timeout=60 -rss_limit_mb=4096 "$corpus") >"$cov_build/replay.log" 2>&1; then
            failed=1
            echo "fuzz: replaying the corpus failed (log: $cov_build/replay.log)"
            grep -E -A 30 'invariant broken|ERROR:' "$cov_build/replay.log" | head -n 40
        fi
        if llvm-profdata-14 merge -sparse "$profiles"/*.profraw -o "$cov_build/replay.profdata" &&
            llvm-cov-14 report "$cov_build/bin/gateway_fuzzer" -instr-profile="$cov_build/replay.profdata" \
                -show-region-summary=false -show-branch-summary=false -show-instantiation-summary=false \
                "$root/gateway" "$root/mex_api" "$root/core" "$root/device" "$root/stream" >"$cov_build/report.txt"; then
            # One row per file (paths relative to the tree); the last three
            # columns are lines, missed lines and the percentage.
            awk '$1 ~ /^(gateway|mex_api|core|device|stream)\// {
                     split($1, parts, "/"); folder = parts[1] "/"
                     lines[folder] += $(NF - 2); missed[folder] += $(NF - 1)
                     all += $(NF - 2); all_missed += $(NF - 1)
                 }
                 END {
                     n = split("gateway/ mex_api/ core/ device/ stream/", order, " ")
                     for (i = 1; i <= n; i++) {
                         f = order[i]
                         if (lines[f] > 0)
                             printf "line coverage %-9s %6.2f%% (%d of %d lines)\n", f, 100 * (lines[f] - missed[f]) / lines[f], lines[f] - missed[f], lines[f]
                     }
                     if (all > 0)
                         printf "line coverage %-9s %6.2f%% (%d of %d lines)\n", "total", 100 * (all - all_missed) / all, all - all_missed, all
                 }' "$cov_build/report.txt"
            echo "per file: $cov_build/report.txt"
        else
            failed=1
            echo "fuzz: the coverage report failed"
        fi
    else
        failed=1
    fi
fi

echo "fuzz: done in $(($(date +%s) - started)) s"
finish "$failed"
