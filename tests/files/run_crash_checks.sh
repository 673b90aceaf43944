#!/usr/bin/env bash
# Recordings that are cut short must keep every sample up to their last flush.
# Records the widest simulated device (LYX, 39 channels) at 1000 Hz with
# vx_record into EDF+ and BDF+ files, in parallel processes that are killed
# (SIGKILL 7.3 s and 20 s into the recording) or interrupted (SIGINT at 10 s),
# and killed before its first data record is whole (0.05 s: the header alone,
# which vx_load and vx_repair read as no samples, check_early_kill.m), once it
# is on disk (1.2 s), and while a reconnect hangs (crash_reconnect.m: every
# whole record read before the link was lost on disk, check_hung_reconnect.m);
# derives from the 20 s file the two other states a kill can leave (inside a
# data record's write: a partial record at the end; between a record's write
# and the header's update: a stale record count); runs vx_repair on copies;
# then opens every file with MNE-Python and BioSig as it lies and with EDFlib
# after the repair (the interrupted file without one). Also saves over
# existing files, and records, under a file-size limit (ulimit -f), which
# must fail without harm (file_limit_checks.m), and into a disk that is full
# or fills (a tmpfs in a private mount namespace, full_disk_checks.m), which
# must leave files every reader opens as they lie, or none. And files whose close, with
# 5000 events to place, is interrupted (SIGINT, SIGTERM at several moments)
# and finished by the writer's onCleanup (crash_close.m): byte for byte the
# file and sidecar of a close never interrupted, every event once for
# vx_load, MNE-Python and EDFlib (check_interrupted_close.py). And the
# locks the recorders leave beside their files: a killed one's names a
# process that is gone and blocks neither vx_repair nor a new recording of
# the name; an interrupted one's is removed (crash_locks.m).
# Usage: tests/files/run_crash_checks.sh FOLDER MEX_DIR   (about 45 s)
# Ends with one line "N passed, N failed"; exits non-zero on any failure.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
folder=$1
mex_dir=$2
mkdir -p "$folder"
octave=(octave-cli --no-gui --norc --no-history --quiet)
# shellcheck source=tests/files/reader_counts.sh
source "$here/reader_counts.sh"

# Starts a recording of 60 s into FILE and sends SIGNAL SECONDS after its
# first block was read.
record_and_cut() {
    local file=$1 signal=$2 seconds=$3
    rm -f "$file" "$file.started"
    "${octave[@]}" --eval "addpath('$here'); crash_recorder('$mex_dir', '$file', 60, 1000)" \
        >"$file.log" 2>&1 &
    local pid=$! waited=0
    while [ ! -e "$file.started" ] && [ $waited -lt 300 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    sleep "$seconds"
    kill -s "$signal" "$pid"
    wait "$pid" 2>/dev/null
}

# Records into FILE with crash_reconnect.m until the link is lost and the
# reconnect hangs, and kills it 3 s into that wait.
reconnect_and_cut() {
    local file=$1
    rm -f "$file" "$file.seen" "$file.dropped"
    "${octave[@]}" --eval "addpath('$here'); crash_reconnect('$mex_dir', '$file')" >"$file.log" 2>&1 &
    local pid=$! waited=0
    while [ ! -e "$file.dropped" ] && [ $waited -lt 300 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    sleep 3
    kill -s KILL "$pid"
    wait "$pid" 2>/dev/null
}

# Writes FILE with crash_close.m and sends SIGNAL SECONDS after its close
# began ('-': no signal, the reference).
close_and_cut() {
    local file=$1 signal=$2 seconds=$3
    rm -f "$file" "$file.closing" "$file.closed" "$file.events.tsv"
    (cd "$folder" && exec "${octave[@]}" --eval "addpath('$here'); crash_close('$file', 5000)") >"$file.log" 2>&1 &
    local pid=$! waited=0
    if [ "$signal" != - ]; then
        while [ ! -e "$file.closing" ] && [ $waited -lt 600 ]; do
            sleep 0.01
            waited=$((waited + 1))
        done
        sleep "$seconds"
        kill -s "$signal" "$pid"
    fi
    wait "$pid" 2>/dev/null
}

# Records into a tmpfs of 1 MiB of its own, inside a private mount namespace,
# filled to several levels (full_disk_checks.m); the files it keeps come out
# as full-*.EXT for the readers.
full_disk() {
    local disk="$folder/full-disk"
    mkdir -p "$disk"
    unshare -rm sh -c "mount -t tmpfs -o size=1024k tmpfs '$disk' && exec ${octave[*]} --eval \"addpath('$here'); exit(full_disk_checks('$mex_dir', '$disk', '$folder') > 0)\"" \
        >"$folder/full.log" 2>&1
    if ! grep -qE '^full: [0-9]+ passed' "$folder/full.log"; then
        echo "FAIL full: the checks did not run (a private mount namespace needs unshare -rm)"
        tail -5 "$folder/full.log"
    fi
}

# Saves over old files, and a recording, under a file-size limit of 1 MiB.
limit_checks() {
    local old="$folder/limit"
    mkdir -p "$old"
    "${octave[@]}" --eval "addpath('$here'); r = synthetic_recording(1, 250, [], zeros(0, 2), cell(0, 2));
        addpath(fullfile('$here', '..', '..', 'toolbox'));
        for f = {'edf', 'bdf', 'mat'}, vx_save(r, ['$old/old.' f{1}], 'Overwrite', true); end" >/dev/null 2>&1
    (cd "$old" && sha256sum old.edf old.bdf old.mat >before.sha256)
    (ulimit -f 1024; "${octave[@]}" --eval "addpath('$here'); exit(file_limit_checks('$mex_dir', '$old') > 0)") \
        >"$folder/limit.log" 2>&1
    if (cd "$old" && sha256sum --quiet -c before.sha256) >>"$folder/limit.log" 2>&1; then
        echo "PASS limit: the old files are byte for byte as they were"
        echo "limit_files: 1 passed, 0 failed"
    else
        echo "FAIL limit: the old files are byte for byte as they were"
        echo "limit_files: 0 passed, 1 failed"
    fi
    mv "$old/limited.bdf" "$folder/limited.bdf" 2>/dev/null
}

echo "=== recordings killed and interrupted (60 s of LYX at 1000 Hz, cut early), saves under a file-size limit"
for fmt in edf bdf; do
    record_and_cut "$folder/kill7.$fmt" KILL 7.3 &
    record_and_cut "$folder/kill20.$fmt" KILL 20 &
    record_and_cut "$folder/int10.$fmt" INT 10 &
done
# Before the first data record (0.5 s) is whole, and once it is on disk.
record_and_cut "$folder/early.edf" KILL 0.05 &
record_and_cut "$folder/first.bdf" KILL 1.2 &
reconnect_and_cut "$folder/hung.edf" &
record_and_cut "$folder/lockkill.bdf" KILL 2 &
limit_output=$(limit_checks)
wait
echo "$limit_output"
cat "$folder/limit.log"
count "$(grep -E '^limit: ' "$folder/limit.log")"
count "$(grep -E '^limit_files: ' <<<"$limit_output")"

echo "=== recordings into a full disk (a tmpfs of 1 MiB: no room, room for the header, full mid-recording)"
full_output=$(full_disk)
echo "$full_output"
cat "$folder/full.log"
count "$(grep -E '^full: ' "$folder/full.log")"

echo "=== a recording killed before its first data record: the header alone, read as no samples"
output=$("${octave[@]}" --eval "addpath('$here'); check_early_kill('$folder/early.edf');" 2>&1)
echo "$output"
count "$output"

echo "=== a recording killed while its reconnect hung: what was read before the loss is on disk"
output=$("${octave[@]}" --eval "addpath('$here'); check_hung_reconnect('$folder/hung.edf');" 2>&1)
echo "=== the locks killed and interrupted recorders leave"
output=$("${octave[@]}" --eval "addpath('$here'); crash_locks('$mex_dir', '$folder')" 2>&1)
echo "$output"
count "$output"

echo "=== the states no timer hits, and repaired copies"
"${octave[@]}" --eval "addpath('$here'); crash_variants('$folder')" 2>&1 || failed=$((failed + 1))

# name, the least it must hold (s), its repaired copy ('-': EDFlib opens it as it lies)
manifest="$folder/manifest.txt"
: >"$manifest"
for fmt in edf bdf; do
    cat >>"$manifest" <<LIST
kill7.$fmt 6 kill7.repaired.$fmt
kill20.$fmt 19 kill20.repaired.$fmt
int10.$fmt 9.8 -
cut.$fmt 18 cut.repaired.$fmt
stale.$fmt 18 stale.repaired.$fmt
LIST
done
# a kill in the first second, one while a reconnect hangs, a file-size limit
# and a full disk (the last four open in every reader as they lie)
cat >>"$manifest" <<LIST
first.bdf 0.5 first.repaired.bdf
hung.edf 1.5 -
limited.bdf 5 -
full-retry.edf 1.9 -
full-mid.bdf 2.5 -
full-mid.edf 4 -
LIST

echo "=== closes with 5000 events interrupted by SIGINT and SIGTERM, finished by the onCleanup"
close_and_cut "$folder/close-ref.bdf" - 0
cut_files=()
for signal in INT TERM; do
    for seconds in 0 0.01 0.02 0.04; do
        close_and_cut "$folder/close-$signal-$seconds.bdf" "$signal" "$seconds" &
        cut_files+=("$folder/close-$signal-$seconds.bdf")
    done
    wait
done
for file in "${cut_files[@]}"; do
    name=$(basename "$file")
    if [ -e "$file.closed" ]; then
        echo "note: the signal reached $name after its close"
    fi
    if cmp -s "$file" "$folder/close-ref.bdf" && cmp -s "$file.events.tsv" "$folder/close-ref.bdf.events.tsv"; then
        echo "PASS close $name: the file and its sidecar byte for byte as a close not interrupted"
        passed=$((passed + 1))
    else
        echo "FAIL close $name: the file and its sidecar byte for byte as a close not interrupted"
        tail -3 "$file.log"
        failed=$((failed + 1))
    fi
done
list=$(printf "'%s'," "${cut_files[@]}")
output=$("${octave[@]}" --eval "addpath('$here'); check_close_events({${list%,}}, 5000);" 2>&1)
echo "$output"
count "$output"
if cc -O2 -o "$folder/edflib_dump" "$here/edflib_dump.c" -ledf; then
    output=$(/usr/bin/python3 -B "$here/check_interrupted_close.py" "$folder/edflib_dump" 5000 "${cut_files[@]}" 2>&1)
    echo "$output"
    count "$output"
fi

echo "=== MNE-Python as they lie, EDFlib after vx_repair"
if cc -O2 -o "$folder/edflib_dump" "$here/edflib_dump.c" -ledf; then
    output=$(/usr/bin/python3 -B "$here/check_crash_files.py" "$folder/edflib_dump" "$folder" "$manifest" 2>&1)
    echo "$output"
    count "$output"
else
    echo "FAIL building edflib_dump"
    failed=$((failed + 1))
fi

echo "=== BioSig as they lie"
output=$("${octave[@]}" --eval "addpath('$here'); check_crash_biosig('$folder', '$manifest');" 2>&1)
echo "$output"
count "$output"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]

