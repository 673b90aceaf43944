#!/usr/bin/python3
"""Open the EDF+ and BDF+ files that vx_save wrote with EDFlib (Debian's
libedf, through edflib_dump.c), which refuses files that break the format's
header rules, and compare them with the recordings (see expected.py). Unlike
MNE and BioSig, EDFlib hands back every unit text as written (deg/s, none).

Usage: check_with_edflib.py DUMP FOLDER CASE...   (DUMP: the built edflib_dump)
Prints one PASS/FAIL line per check and closes with "edflib: N passed, N failed".
"""
import datetime
import os
import subprocess
import sys
import tempfile

import numpy as np

import expected

FILETYPE = {'edf': '1', 'bdf': '3'}  # EDFlib's codes for EDF+ and BDF+
DUMP = None


def check_file(path, rec, info, fmt):
    with tempfile.TemporaryDirectory() as scratch:
        samples = os.path.join(scratch, 'samples')
        run = subprocess.run([DUMP, path, samples], capture_output=True, text=True)
        lines = [line.split('\t') for line in run.stdout.splitlines()]
        fields = {line[0]: line[1:] for line in lines}
        yield 'opens as %s+ under EDFlib\'s rules' % fmt.upper(), (
            None if run.returncode == 0 and fields['filetype'] == [FILETYPE[fmt]]
            else 'EDFlib: %s %s' % (run.stdout.strip(), run.stderr.strip()))
        if run.returncode != 0:
            return
        signals = [line[1:] for line in lines if line[0] == 'signal']
        counts = [int(s[4]) for s in signals]
        data = np.fromfile(samples, dtype='<f8')
    data = data.reshape(len(signals), -1) if len(set(counts)) == 1 else None

    labels, units = expected.file_labels(rec), expected.texts(rec.channels.units)
    problems = []
    got_labels = [s[0].strip() for s in signals]
    got_units = [s[1].strip() for s in signals]
    if got_labels != labels:
        problems.append('labels %s, expected %s' % (got_labels, labels))
    if got_units != units:
        problems.append('units %s, expected %s' % (got_units, units))
    kinds = expected.texts(rec.channels.kinds)
    modulus = int(info.counter_modulus)
    transducers = [{'EEG': 'EEG electrode %d' % e, 'accelerometer': 'Accelerometer', 'gyroscope': 'Gyroscope'}.get(
        k, 'Sample counter modulo %d' % modulus) for k, e in zip(kinds, np.nan_to_num(rec.channels.electrodes))]
    got_transducers = [s[2].strip() for s in signals]
    if got_transducers != transducers:
        problems.append('transducers %s, expected %s' % (got_transducers, transducers))
    record_s = int(fields['record_100ns'][0]) / 1e7
    rates = {int(s[3]) / record_s for s in signals}
    if rates != {float(rec.rate)}:
        problems.append('rates %s, expected %r' % (sorted(rates), float(rec.rate)))
    yield 'labels, units, transducers (kind, electrode number) and rate', '; '.join(problems) or None

    y, mo, d, h, mi, s, subsecond = (int(v) for v in fields['start'])
    got = datetime.datetime(y, mo, d, h, mi, s, tzinfo=datetime.timezone.utc)
    yield 'start date and time (UTC, whole second)', (
        None if got == expected.start(rec) and subsecond == 0
        else '%s + %d x 100 ns, expected %s' % (got, subsecond, expected.start(rec)))

    yield 'samples within half a quantisation step, a stored 0 read as 0', (
        expected.compare_samples(data, rec, info) if data is not None else 'signals of different lengths')

    notes = [(int(line[1]) / 1e7, float(line[2]) if line[2] else None, '\t'.join(line[3:]))
             for line in lines if line[0] == 'annotation']
    yield 'annotations (text, onset within a sample)', expected.compare_annotations(notes, rec, counts[0], info)


if __name__ == '__main__':
    DUMP = sys.argv[1]
    sys.exit(expected.run('edflib', check_file, sys.argv[2], sys.argv[3:]))
