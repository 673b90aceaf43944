#!/usr/bin/env bash
# The tier of the analysis tools themselves: unpacks EEGLAB (with its bva-io,
# firfilt and dipfit plugins in eeglab/plugins/) and FieldTrip's core from
# the snapshots beside the project (../shared/vendor, or VENDOR) into
# build/analysis, once (again when a snapshot is newer), never changing their
# files; then runs this folder's tests in Octave with the tools on the path
# and the stand-ins of shims/ after them, on a virtual display (xvfb-run).
# Usage: tests/analysis/run_analysis_tier.sh OCTAVE_LIB_DIR [VENDOR]
# Ends with "N passed, N failed"; without the snapshots it prints
# "analysis tier skipped: ..." and "0 passed, 0 failed".
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
mex_dir=$(cd "$1" && pwd) || { echo "no folder $1 of MEX files"; exit 1; }
vendor=${2:-$root/../shared/vendor}
build="$root/build/analysis"

skip() {
    echo "analysis tier skipped: $1"
    echo "0 passed, 0 failed"
    exit 0
}
for snapshot in eeglab bva-io firfilt dipfit fieldtrip-core; do
    [ -f "$vendor/$snapshot.tar.gz" ] || skip "no $snapshot.tar.gz in $vendor (EEGLAB and FieldTrip are not here)"
done

mkdir -p "$build"
cd "$build" || exit 1
# Unpacked into a fresh folder and moved into place, so a tier stopped
# half-way never leaves half a tool behind.
unpack() {
    local folder=$1 stamp=$2
    shift 2
    if [ -d "$folder" ] && [ "$folder" -nt "$stamp" ]; then
        return 0
    fi
    rm -rf "$folder" "$folder.new"
    mkdir "$folder.new" || exit 1
    "$@" || { rm -rf "$folder.new"; exit 1; }
    touch "$folder.new"
    mv "$folder.new" "$folder"
}
eeglab_with_plugins() {
    tar xzf "$vendor/eeglab.tar.gz" -C eeglab.new --strip-components=1 && mkdir -p eeglab.new/plugins || return 1
    local plugin
    for plugin in bva-io firfilt dipfit; do
        tar xzf "$vendor/$plugin.tar.gz" -C eeglab.new/plugins || return 1
    done
}
unpack eeglab "$vendor/eeglab.tar.gz" eeglab_with_plugins
unpack fieldtrip "$vendor/fieldtrip-core.tar.gz" tar xzf "$vendor/fieldtrip-core.tar.gz" -C fieldtrip.new --strip-components=1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Octave's own window toolkit on a virtual display, for the maps it draws
xvfb-run -a -s "-screen 0 1600x1200x24" octave --no-gui --norc --no-history --quiet --eval \
    "addpath('$root/tests/analysis'); exit(run_analysis_tests('$mex_dir', '$build', '$work') > 0)"
