#!/usr/bin/python3
"""Open recordings that were cut short (the recording process killed, an
interrupt, a file-size limit) with MNE-Python as they lie, and with EDFlib
(Debian's libedf, through edflib_dump.c) after vx_repair, and check that each
holds every sample up to its last flush.

Usage: check_crash_files.py DUMP FOLDER MANIFEST
MANIFEST lines: NAME MIN_SECONDS REPAIRED
  NAME         a file in FOLDER (.edf or .bdf) as the cut left it
  MIN_SECONDS  the least it must hold: its sample counter contiguous from 0
               over at least MIN_SECONDS * rate samples
  REPAIRED     a copy after vx_repair (NAME.repaired.EXT), or '-' when the
               file must open in EDFlib as it lies
Prints one PASS/FAIL line per check and closes with "crash: N passed, N failed".
"""
import os
import subprocess
import sys
import tempfile

import mne
import numpy as np

RESULTS = []


def record(what, problem):
    RESULTS.append(problem is None)
    print('%s crash %s' % ('PASS' if problem is None else 'FAIL', what))
    if problem is not None:
        print('    ' + problem)


def counter_problem(counter, modulus, rate, min_seconds, per_record):
    """None when the stored counter runs 0, 1, 2, ... (modulo) over at least
    MIN_SECONDS, followed at most by the padding of the last data record (one
    constant value, shorter than a record)."""
    counter = np.rint(counter).astype(np.int64)
    steps = np.mod(np.diff(counter), modulus)
    breaks = np.flatnonzero(steps != 1)
    whole = counter.size if breaks.size == 0 else int(breaks[0]) + 1
    padding = counter[whole:]
    if counter.size == 0 or counter[0] != 0:
        return 'counter starts at %s' % (counter[:1],)
    if padding.size >= per_record or np.unique(padding).size > 1:
        return 'counter breaks at %d of %d' % (whole, counter.size)
    if whole < min_seconds * rate:
        return '%d samples, at least %d expected' % (whole, int(min_seconds * rate))
    return None


def with_mne(path, min_seconds):
    read = mne.io.read_raw_edf if path.endswith('.edf') else mne.io.read_raw_bdf
    try:
        raw = read(path, preload=True, infer_types=True, verbose='error')
    except Exception as err:  # noqa: BLE001 - any refusal is the finding
        return None, 'MNE refused it: %s' % err
    types = set(raw.get_channel_types())
    if 'eeg' not in types:
        return None, 'no EEG channel: %s' % sorted(types)
    names = raw.ch_names
    counter = raw.get_data(picks=[names.index('Counter')])[0]
    modulus = 2 ** 16 if path.endswith('.edf') else 2 ** 24
    per_record = int(round(raw.info['sfreq'] * raw._raw_extras[0]['record_length'][0]))
    return raw.n_times, counter_problem(counter, modulus, raw.info['sfreq'], min_seconds, per_record)


def with_edflib(dump, path, min_seconds):
    with tempfile.TemporaryDirectory() as scratch:
        samples = os.path.join(scratch, 'samples')
        run = subprocess.run([dump, path, samples], capture_output=True, text=True)
        if run.returncode != 0:
            return None, 'EDFlib refused it: %s' % run.stdout.strip()
        lines = [line.split('\t') for line in run.stdout.splitlines()]
        signals = [line[1:] for line in lines if line[0] == 'signal']
        record_s = int([line for line in lines if line[0] == 'record_100ns'][0][1]) / 1e7
        counts = [int(s[4]) for s in signals]
        data = np.fromfile(samples, dtype='<f8')
    labels = [s[0].strip() for s in signals]
    at = labels.index('MISC Counter')
    start = sum(counts[:at])
    counter = data[start:start + counts[at]]
    modulus = 2 ** 16 if path.endswith('.edf') else 2 ** 24
    per_record = int(signals[at][3])
    rate = per_record / record_s
    return counts[at], counter_problem(counter, modulus, rate, min_seconds, per_record)


def main(dump, folder, manifest):
    with open(manifest) as lines:
        rows = [line.split() for line in lines if line.strip()]
    for name, min_seconds, repaired in rows:
        path = os.path.join(folder, name)
        min_seconds = float(min_seconds)
        as_lies, problem = with_mne(path, min_seconds)
        record('%s: MNE opens it as it lies, every sample to the last flush' % name, problem)
        target = path if repaired == '-' else os.path.join(folder, repaired)
        count, problem = with_edflib(dump, target, min_seconds)
        what = 'as it lies' if repaired == '-' else 'after vx_repair'
        record('%s: EDFlib opens it %s, every sample to the last flush' % (name, what), problem)
        if as_lies is not None and count is not None:
            record('%s: the repair kept every sample MNE read' % name,
                   None if count >= as_lies else 'EDFlib %d samples, MNE %d' % (count, as_lies))
    passed = sum(RESULTS)
    print('crash: %d passed, %d failed' % (passed, len(RESULTS) - passed))
    return 0 if passed == len(RESULTS) else 1


if __name__ == '__main__':
    sys.exit(main(*sys.argv[1:4]))
