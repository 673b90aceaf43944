#!/usr/bin/python3
"""Open the EDF+ and BDF+ files that vx_save wrote with MNE-Python and compare
them with the recordings they were written from (see expected.py).

Usage: check_with_mne.py FOLDER CASE...

FOLDER holds, per CASE, CASE.edf, CASE.bdf, CASE.mat (the recording, saved by
Octave itself) and CASE_info.mat (vx_save's INFO for both files), as
make_check_files.m writes them. Prints one PASS/FAIL line per check and closes
with "mne: N passed, N failed".
"""
import sys

import mne
import numpy as np

import expected

# MNE keeps the unit texts it knows (microvolts as 'µV', returned in volts)
# and, in the versions Debian ships, reports the others as 'n/a'.
SCALE = {'uV': 1e-6}
SHOWN = {'uV': ('µV', 'uV')}


def check_file(path, rec, info, fmt):
    read = mne.io.read_raw_edf if fmt == 'edf' else mne.io.read_raw_bdf
    raw = read(path, preload=True, infer_types=True, verbose='error')
    labels, units = expected.texts(rec.channels.labels), expected.texts(rec.channels.units)

    problems = []
    if raw.ch_names != labels:
        problems.append('labels %s, expected %s' % (raw.ch_names, labels))
    for name, unit in zip(labels, units):
        got = raw._orig_units.get(name)
        if got not in SHOWN.get(unit, (unit, 'n/a')):
            problems.append('%s in %r, expected %r' % (name, got, unit))
    if raw.info['sfreq'] != float(rec.rate):
        problems.append('rate %r, expected %r' % (raw.info['sfreq'], float(rec.rate)))
    yield 'labels (type prefix read), units and rate', '; '.join(problems) or None

    kinds = ['eeg' if k == 'EEG' else 'misc' for k in expected.texts(rec.channels.kinds)]
    got_kinds = raw.get_channel_types()
    yield 'channel types from "TYPE label" (infer_types)', None if got_kinds == kinds else '%s, expected %s' % (
        got_kinds, kinds)

    meas, start = raw.info['meas_date'], expected.start(rec)
    yield 'start date and time (UTC, whole second)', None if meas == start else '%s, expected %s' % (meas, start)

    data = raw.get_data() / np.array([SCALE.get(u, 1.0) for u in units])[:, None]
    yield 'samples within half a quantisation step, a stored 0 read as 0', expected.compare_samples(data, rec, info)

    got = list(zip(raw.annotations.onset, raw.annotations.duration, raw.annotations.description))
    yield 'annotations (text, onset within a sample)', expected.compare_annotations(got, rec, raw.n_times, info)

    # events_from_annotations by its default pattern: the events and none of
    # the marks or clock fits (BAD ..., EDGE ...), each on its sample (an
    # onset half-way between two samples may go to either)
    got = []
    if len(raw.annotations):
        events, ids = mne.events_from_annotations(raw, verbose='error')
        names = {code: text for text, code in ids.items()}
        got = sorted((names[e[2]], int(e[0])) for e in events)
    rate = float(rec.rate)
    wanted = sorted((t, float(o) * rate) for o, t in zip(np.atleast_1d(rec.annotations.onset),
                                                         expected.texts(rec.annotations.text))
                    if not t.upper().startswith(('BAD', 'EDGE')))
    wrong = [(g, w) for g, w in zip(got, wanted) if g[0] != w[0] or abs(g[1] - w[1]) > 0.5 + 1e-6]
    yield 'events_from_annotations: the events only, on their samples (%d)' % len(wanted), \
        None if len(got) == len(wanted) and not wrong else '%d events, expected %d; %s' % (
            len(got), len(wanted), wrong[:4])

    kept = raw.get_data(reject_by_annotation='omit', verbose='error').shape[1]
    wanted = expected.unmarked(rec, raw.n_times, info)
    yield 'reject_by_annotation skips every BAD span', None if kept == wanted else '%d samples kept, expected %d' % (
        kept, wanted)


if __name__ == '__main__':
    sys.exit(expected.run('mne', check_file, sys.argv[1], sys.argv[2:]))
