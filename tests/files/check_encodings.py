#!/usr/bin/python3
"""Compare what vx_load reads from EDF files other programs wrote with Latin-1
texts (edflib_write.c, write_with_biosig.m) with what MNE-Python reads from
them (encoding='latin1') and with what the writers were given.

Usage: check_encodings.py FOLDER NAME...

FOLDER holds NAME.edf and, as read_with_vx_load.m writes them, NAME.vx.txt
and NAME.vx.f64. Prints one PASS/FAIL line per check and closes with
"encodings: N passed, N failed".
"""
import os
import sys

import mne
import numpy as np

# What both writers were given: the signals, in microvolts, and the annotations.
LABELS = ['Fp1', 'Fp2']
TEXTS = ['caf\u00e9 \u00b5V', 'Stim \u00c4']
ONSETS = [0.5, 1.25]
RATE = 100.0


def truth():
    t = np.arange(300) / RATE
    return np.vstack([20 * np.sin(2 * np.pi * 5 * t), -15 + 10 * np.cos(2 * np.pi * 3 * t)])


def vx_reading(base):
    """The lines and samples read_with_vx_load.m wrote."""
    with open(base + '.vx.txt', encoding='utf-8') as f:
        rows = [line.rstrip('\n').split('\t') for line in f]
    channels = [r[1:] for r in rows if r[0] == 'channel']
    data = np.fromfile(base + '.vx.f64', dtype='<f8').reshape(len(channels), -1)
    return {'warnings': [r[1] for r in rows if r[0] == 'warning'],
            'rate': float(next(r[1] for r in rows if r[0] == 'rate')),
            'labels': [c[0] for c in channels], 'units': [c[1] for c in channels], 'kinds': [c[2] for c in channels],
            'onsets': [float(r[1]) for r in rows if r[0] == 'annotation'],
            'texts': [r[2] for r in rows if r[0] == 'annotation'], 'data': data}


def checks(folder, name):
    base = os.path.join(folder, name)
    raw = mne.io.read_raw_edf(base + '.edf', encoding='latin1', preload=True, verbose='error')
    vx = vx_reading(base)
    step = 6553.5 / 65535   # the writers' quantisation step, in microvolts

    yield 'vx_load gives no warning', None if not vx['warnings'] else 'warned %s' % vx['warnings']
    problems = []
    if raw.ch_names != LABELS or vx['labels'] != LABELS:
        problems.append('labels: MNE %s, vx_load %s, written %s' % (raw.ch_names, vx['labels'], LABELS))
    if vx['rate'] != RATE or raw.info['sfreq'] != RATE:
        problems.append('rate: MNE %r, vx_load %r' % (raw.info['sfreq'], vx['rate']))
    yield 'labels and rate', '; '.join(problems) or None

    mne_units = [raw._orig_units.get(label) for label in raw.ch_names]
    ok = mne_units == ['\u00b5V'] * 2 and vx['units'] == ['uV'] * 2 and vx['kinds'] == ['EEG'] * 2
    yield 'units: microvolts for both (MNE "\u00b5V", vx_load uV, EEG)', None if ok else 'MNE %s, vx_load %s %s' % (
        mne_units, vx['units'], vx['kinds'])

    mne_uv = raw.get_data() * 1e6
    problem = None
    if vx['data'].shape != mne_uv.shape:
        problem = 'vx_load %s samples, MNE %s' % (vx['data'].shape, mne_uv.shape)
    else:
        worst = np.max(np.abs(vx['data'] - mne_uv))
        off = np.max(np.abs(vx['data'] - truth()))
        if worst > 1e-6 or off > step + 1e-9:
            problem = 'vx_load differs from MNE by %.3g uV, from what was written by %.3g uV' % (worst, off)
    yield 'the same samples as MNE, within a step of what was written (EDFlib cuts toward zero)', problem

    got = list(zip(raw.annotations.onset, raw.annotations.description))
    problems = []
    if [t for _, t in got] != TEXTS or vx['texts'] != TEXTS:
        problems.append('texts: MNE %r, vx_load %r, written %r' % ([t for _, t in got], vx['texts'], TEXTS))
    elif not np.allclose([o for o, _ in got], ONSETS) or not np.allclose(vx['onsets'], ONSETS):
        problems.append('onsets: MNE %r, vx_load %r' % ([o for o, _ in got], vx['onsets']))
    yield 'annotations: the Latin-1 texts and their onsets, as MNE reads them', '; '.join(problems) or None


def main(folder, names):
    passed = failed = 0
    for name in names:
        try:
            results = list(checks(folder, name))
        except Exception as err:  # a file neither reader can open fails its checks
            results = [('read the file', '%s: %s' % (type(err).__name__, err))]
        for what, problem in results:
            if problem is None:
                passed += 1
                print('PASS encodings %s.edf: %s' % (name, what))
            else:
                failed += 1
                print('FAIL encodings %s.edf: %s\n    %s' % (name, what, problem))
    print('encodings: %d passed, %d failed' % (passed, failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1], sys.argv[2:]))
