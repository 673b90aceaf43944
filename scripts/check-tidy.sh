#!/usr/bin/env bash
# Runs clang-tidy 14 with the checks of .clang-tidy over the gateway's sources
# (gateway/, mex_api/, core/, device/, stream/, lsl/, app/, sdk/, callback_relay/ and the
# headers they include), with the compile commands of a stand-in build, one
# process per source in parallel. First, that a source with a fault the
# checks know is caught.
# Usage: scripts/check-tidy.sh BUILD_DIR   (a configured stand-in build)
# Ends with "N passed, N failed", one count per source; exits non-zero on any
# finding.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tidy=clang-tidy-14
folders=(gateway mex_api core device stream lsl app sdk callback_relay)
build=${1:?usage: scripts/check-tidy.sh BUILD_DIR}
case "$build" in
    /*) ;;
    *) build="$root/$build" ;;
esac

fail() {
    echo "$1"
    echo "0 passed, 1 failed"
    exit 1
}
command -v "$tidy" >/dev/null || fail "$tidy is missing (Debian's clang-tidy-14)"
[ -f "$build/compile_commands.json" ] || fail "no $build/compile_commands.json: configure the build first"

# The build's own commands, less what only GCC knows (clang would stop at it).
database=$(mktemp -d)
trap 'rm -rf "$database"' EXIT
sed -e 's/ -fno-gnu-unique//g' "$build/compile_commands.json" >"$database/compile_commands.json"

# A moved-from const argument must be found, or the run below could not.
probe="$database/probe.cpp"
printf '#include <string>\n#include <utility>\nstd::string f(const std::string s) { return std::string(std::move(s)); }\n' >"$probe"
if "$tidy" --config-file="$root/.clang-tidy" --quiet "$probe" -- -std=c++17 >/dev/null 2>&1; then
    fail "clang-tidy found nothing in a faulty source: is .clang-tidy read?"
fi

cd "$root" || exit 1
mapfile -t sources < <(find "${folders[@]}" -type f -name '*.cpp' | sort)
log="$database/findings"
mkdir -p "$log"
# One process per source; each leaves its findings in a file of its own.
# shellcheck disable=SC2016  # the script is sh -c's own: its arguments expand there
printf '%s\0' "${sources[@]}" | xargs -0 -P "$(nproc)" -n 1 sh -c \
    'out="$2/$(echo "$3" | tr / _).txt"
     if "$0" --config-file=.clang-tidy -p "$1" --quiet "$3" >"$out" 2>&1; then echo "ok $3" >>"$out.verdict"; else echo "FAIL $3" >>"$out.verdict"; fi' \
    "$tidy" "$database" "$log"
failed=0
passed=0
for source in "${sources[@]}"; do
    name="$log/$(echo "$source" | tr / _).txt"
    if grep -q '^ok ' "$name.verdict" 2>/dev/null; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL $source"
        grep -E 'warning:|error:' "$name" | sed 's/^/    /' | head -n 20
    fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
