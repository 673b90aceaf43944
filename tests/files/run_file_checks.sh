#!/usr/bin/env bash
# Writes recordings with vx_save (GNU Octave, toolbox .m files only: no MEX
# file is needed) and opens the EDF+ and BDF+ files with readers we did not
# write: MNE-Python (check_with_mne.py), BioSig's libbiosig through
# octave-biosig (check_with_biosig.m) and EDFlib, Debian's libedf, which
# refuses files that break the format's header rules (edflib_dump.c, compiled
# here, and check_with_edflib.py). Each compares labels, units, rate, start,
# every sample (within the stated quantisation) and the annotations with the
# recording the file was written from, and a file the streaming writer left
# at a crash, mended by vx_repair, and a file with a burst of markers that
# spilled into the records after their own. The same recordings written as BrainVision
# and EEGLAB files are opened by MNE-Python and python3-neo
# (check_continuous.py) and BioSig (check_bv_with_biosig.m). The other way
# round, EDF files that EDFlib's writer (edflib_write.c) and BioSig's
# (write_with_biosig.m) wrote with Latin-1 units and annotations are read by
# vx_load (read_with_vx_load.m) and compared with MNE-Python's reading
# (check_encodings.py). Every saver
# (vx_save in each format, over a file and as a new one; vx_save_bids as a
# new run, a new subject and an overwrite) is run on a small tmpfs, mounted
# in a mount namespace of its own (unshare -rm), filled to a few dozen
# levels (full_disk_saves.m): each save succeeds whole or fails leaving the
# disk byte for byte as it was, and succeeds when retried with room; the
# files of its tightest successful saves are opened by the same readers
# (the case "full_disk") and its datasets checked as below. And another
# Octave saving into a BIDS dataset over and over is interrupted (SIGINT,
# as Ctrl-C) at many moments: the dataset must be whole each time
# (interrupt_checks.m). Takes about a minute.
# Usage: tests/files/run_file_checks.sh [FOLDER [MEX_DIR]]   (FOLDER keeps
# the files; '' or none: a temporary folder, removed afterwards. With MEX_DIR,
# the folder of the built vx_core_mex and vx_sim, two live recordings from the
# simulated headset, made with vx_record, are checked as well, and BIDS
# datasets written with vx_save_bids from live TERN and LYX recordings are
# checked by the BIDS validator, MNE-Python and MNE-BIDS 0.12 (check_bids.py;
# MNE-BIDS unpacked from $VX_VENDOR, by default ../shared/vendor beside the
# source tree, into build/mne-bids/), which adds
# about 30 s. The validator is the bids-validator program of
# $VX_BIDS_VALIDATOR, by default build/bids-validator/node_modules/.bin/ of
# the source tree, as scripts/install-deps.sh bids-validator installs it.)
# Needs the Debian packages: octave octave-biosig python3-mne python3-neo python3-numpy python3-scipy gcc libc6-dev libedf-dev
# Ends with one line "N passed, N failed"; exits non-zero on any failure.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
packages=(octave octave-biosig python3-mne python3-neo python3-numpy python3-scipy gcc libc6-dev libedf-dev)
cases=(lyx39 lyx38 gaps fast crashed burst)
continuous=(lyx39 lyx38 gaps fast)   # the crashed and burst cases are EDF+/BDF+ files only
validator=${VX_BIDS_VALIDATOR:-$here/../../build/bids-validator/node_modules/.bin/bids-validator}

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "missing Debian packages: ${missing[*]}"
    echo "install them with: apt-get install -y --no-install-recommends ${missing[*]}"
    echo "0 passed, 1 failed"
    exit 1
fi

mex_dir=${2:-}
if [ -n "$mex_dir" ]; then
    cases+=(live39 live38)
    continuous+=(live39 live38)
fi
if [ -n "${1:-}" ]; then
    folder=$1
    mkdir -p "$folder"
else
    folder=$(mktemp -d)
    trap 'rm -rf "$folder"' EXIT
fi

octave=(octave-cli --no-gui --norc --no-history --quiet)
# shellcheck source=tests/files/reader_counts.sh
source "$here/reader_counts.sh"

echo "=== writing the recordings with vx_save into $folder"
if ! VX_CHECK_FOLDER=$folder VX_MEX_DIR=$mex_dir "${octave[@]}" --eval "addpath('$here'); make_check_files(getenv('VX_CHECK_FOLDER'), getenv('VX_MEX_DIR'))"; then
    echo "FAIL writing the recordings"
    echo "$passed passed, $((failed + 1)) failed"
    exit 1
fi

echo "=== full disks: every saver on a small tmpfs, filled to many levels"
disk=$folder/full_disk_mount
mkdir -p "$disk"
# shellcheck disable=SC2016
output=$(unshare -rm sh -c 'mount -t tmpfs -o size=1024k tmpfs "$1" && shift && exec "$@"' sh "$disk" \
    "${octave[@]}" --eval "addpath('$here'); full_disk_saves('$disk', '$folder');" 2>&1)
echo "$output"
grep -qE '^full_disk: [0-9]+ passed' <<<"$output" ||
    echo "FAIL full disks: the checks did not finish (they need unshare -rm and a tmpfs mount in the namespace)"
count "$output"
if [ -f "$folder/full_disk_info.mat" ]; then
    cases+=(full_disk)
    continuous+=(full_disk)
fi

echo "=== vx_save_bids interrupted (SIGINT) at many moments"
output=$("${octave[@]}" --eval "addpath('$here'); interrupt_checks('$folder', 16);" 2>&1)
echo "$output"
count "$output"

echo "=== MNE-Python $(/usr/bin/python3 -c 'import mne; print(mne.__version__)' 2>/dev/null)"
output=$(/usr/bin/python3 -B "$here/check_with_mne.py" "$folder" "${cases[@]}" 2>&1)
echo "$output"
count "$output"

echo "=== BioSig (octave-biosig $(dpkg-query -W -f='${Version}' octave-biosig))"
list=$(printf "'%s'," "${cases[@]}")
output=$(VX_CHECK_FOLDER=$folder "${octave[@]}" --eval "addpath('$here'); check_with_biosig(getenv('VX_CHECK_FOLDER'), {${list%,}});" 2>&1)
echo "$output"
count "$output"

echo "=== EDFlib (libedf $(dpkg-query -W -f='${Version}' libedf-dev))"
if cc -O2 -o "$folder/edflib_dump" "$here/edflib_dump.c" -ledf; then
    output=$(/usr/bin/python3 -B "$here/check_with_edflib.py" "$folder/edflib_dump" "$folder" "${cases[@]}" 2>&1)
    echo "$output"
    count "$output"
else
    echo "FAIL building edflib_dump"
    failed=$((failed + 1))
fi

echo "=== Files other programs wrote with Latin-1 texts (EDFlib's writer, BioSig's), read by vx_load and MNE-Python"
others=(edflib_latin1 biosig_latin1)
if ! cc -O2 -o "$folder/edflib_write" "$here/edflib_write.c" -ledf -lm || ! "$folder/edflib_write" "$folder/edflib_latin1.edf"; then
    echo "FAIL writing with EDFlib"
    failed=$((failed + 1))
elif ! VX_CHECK_FOLDER=$folder "${octave[@]}" --eval "addpath('$here'); write_with_biosig(fullfile(getenv('VX_CHECK_FOLDER'), 'biosig_latin1.edf')); read_with_vx_load(getenv('VX_CHECK_FOLDER'), {'edflib_latin1', 'biosig_latin1'})" >"$folder/encodings.log" 2>&1; then
    cat "$folder/encodings.log"
    echo "FAIL writing with BioSig or reading with vx_load"
    failed=$((failed + 1))
else
    output=$(/usr/bin/python3 -B "$here/check_encodings.py" "$folder" "${others[@]}" 2>&1)
    echo "$output"
    count "$output"
fi

echo "=== BrainVision and EEGLAB files: MNE-Python, neo $(/usr/bin/python3 -c 'import neo; print(neo.__version__)' 2>/dev/null), BioSig"
for reader in mne neo; do
    output=$(/usr/bin/python3 -B "$here/check_continuous.py" "$reader" "$folder" "${continuous[@]}" 2>&1)
    echo "$output"
    count "$output"
done
list=$(printf "'%s'," "${continuous[@]}")
output=$(VX_CHECK_FOLDER=$folder "${octave[@]}" --eval "addpath('$here'); check_bv_with_biosig(getenv('VX_CHECK_FOLDER'), {${list%,}});" 2>&1)
echo "$output"
count "$output"

if [ -n "$mex_dir" ]; then
    echo "=== BIDS datasets: the BIDS validator $("$validator" --version 2>/dev/null), offline, and MNE-Python"
    # MNE-BIDS, pure Python: the vendored release unpacked into the build
    # tree as it is, on PYTHONPATH for check_bids.py.
    mne_bids=$here/../../build/mne-bids/mne-bids-0.12
    if [ ! -f "$mne_bids/mne_bids/__init__.py" ]; then
        mkdir -p "$here/../../build/mne-bids" &&
            tar -xzf "${VX_VENDOR:-$here/../../../shared/vendor}/mne-bids-0.12.tar.gz" -C "$here/../../build/mne-bids"
    fi
    if [ ! -x "$validator" ]; then
        echo "FAIL no BIDS validator at $validator (scripts/install-deps.sh bids-validator installs it)"
        failed=$((failed + 1))
    else
        if VX_CHECK_FOLDER=$folder VX_MEX_DIR=$mex_dir "${octave[@]}" --eval "addpath('$here'); make_bids_files(getenv('VX_CHECK_FOLDER'), getenv('VX_MEX_DIR'))"; then
            output=$(PYTHONPATH=$mne_bids /usr/bin/python3 -B "$here/check_bids.py" "$validator" "$folder/bids_datasets.txt" "$folder/bids_truth.txt" 2>&1)
            echo "$output"
            count "$output"
        else
            echo "FAIL writing the BIDS datasets"
            failed=$((failed + 1))
        fi
        echo "=== BIDS datasets of the tightest successful saves on a full disk"
        output=$(PYTHONPATH=$mne_bids /usr/bin/python3 -B "$here/check_bids.py" "$validator" "$folder/full_disk_bids_datasets.txt" "$folder/full_disk_bids_truth.txt" 2>&1)
        echo "$output"
        count "$output"
    fi
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
