#!/usr/bin/python3
"""Check the BIDS datasets that vx_save_bids wrote with readers we did not
write: the BIDS validator (bids-validator 1.15 from the npm registry, run
without a network) must report no error, and MNE-Python must open every data
file with the channel names, types, rate, channel counts and duration that
channels.tsv and *_eeg.json state, and with annotations on the samples that
events.tsv lists (lost samples and reconnect gaps included). Walking BIDS's
inheritance principle, every data file must have one electrodes file that
applies to it (with its coordsystem.json), listing exactly its EEG channels
in their order (EEG-BIDS's importer takes the rows by position), and
MNE-BIDS's read_raw_bids (MNE-BIDS 0.12, on PYTHONPATH) must read every run
with its channels and positions for its EEG channels only, those the
electrodes file gives.

Usage: check_bids.py VALIDATOR LIST TRUTH

VALIDATOR is the bids-validator program; LIST a file naming one dataset
folder a line, TRUTH one naming "DATA_FILE<tab>MAT" a line, MAT holding the
recording DATA_FILE was written from (make_bids_files.m writes both): the
events.tsv rows are compared with its annotations' exact samples, its
reconnect gaps and, for a recording that kept its samples, its lost ones. Prints one PASS/FAIL line per
check and closes with "bids: N passed, N failed".
"""
import csv
import glob
import json
import os
import shutil
import subprocess
import sys

import mne
import mne_bids
import numpy as np
import scipy.io

# BrainVision markers come back from MNE as "TYPE/DESCRIPTION"; the writer's
# types are those of bv_layout.m.
MARKER_TYPES = ('Comment/', 'Bad Interval/')


def offline(command):
    """COMMAND in a network namespace of its own where unshare can make one,
    so the validator cannot reach any network."""
    if shutil.which('unshare') and subprocess.run(['unshare', '-rn', 'true'], capture_output=True).returncode == 0:
        return ['unshare', '-rn'] + command
    return command


def validate(validator, folder):
    run = subprocess.run(offline([validator, folder, '--json']), capture_output=True, text=True, timeout=300)
    try:
        report = json.loads(run.stdout)
    except ValueError:
        return 'no JSON report (exit %d): %s' % (run.returncode, (run.stderr or run.stdout)[-400:])
    errors = report['issues']['errors']
    if errors:
        return '; '.join('%s: %s %s' % (e['key'], e.get('reason', '')[:120],
                                          [f['file']['relativePath'] for f in e['files'] if f.get('file')][:3])
                         for e in errors)
    return None


def table(path):
    with open(path, newline='', encoding='utf-8') as f:
        return list(csv.DictReader(f, delimiter='\t'))


def read(path):
    if path.endswith('.vhdr'):
        return mne.io.read_raw_brainvision(path, preload=False, verbose='error')
    if path.endswith('.bdf'):
        return mne.io.read_raw_bdf(path, preload=False, infer_types=True, verbose='error')
    return mne.io.read_raw_edf(path, preload=False, infer_types=True, verbose='error')


def check_recording(data_file):
    stem = data_file[:data_file.rindex('_eeg.')]
    channels = table(stem + '_channels.tsv')
    events = table(stem + '_events.tsv')
    with open(stem + '_eeg.json', encoding='utf-8') as f:
        sidecar = json.load(f)
    raw = read(data_file)
    names = [c['name'] for c in channels]
    yield 'channel names agree with channels.tsv', None if raw.ch_names == names else '%s, channels.tsv %s' % (
        raw.ch_names, names)
    # MNE reads the EEG rows as eeg and every other row as misc.
    types = ['eeg' if c['type'] == 'EEG' else 'misc' for c in channels]
    got = raw.get_channel_types()
    yield 'channel types agree with channels.tsv', None if got == types else '%s, channels.tsv %s' % (got, types)
    problems = []
    if raw.info['sfreq'] != sidecar['SamplingFrequency']:
        problems.append('rate %r, SamplingFrequency %r' % (raw.info['sfreq'], sidecar['SamplingFrequency']))
    counts = (got.count('eeg'), got.count('misc'))
    if counts != (sidecar['EEGChannelCount'], sidecar['MiscChannelCount']):
        problems.append('%d eeg and %d misc channels, the sidecar %d and %d' % (
            counts + (sidecar['EEGChannelCount'], sidecar['MiscChannelCount'])))
    if len(channels) != len(raw.ch_names):
        problems.append('%d rows in channels.tsv, %d channels' % (len(channels), len(raw.ch_names)))
    duration = raw.n_times / raw.info['sfreq']
    if abs(duration - sidecar['RecordingDuration']) > 0.5 / raw.info['sfreq']:
        problems.append('%.6f s, RecordingDuration %r' % (duration, sidecar['RecordingDuration']))
    yield 'rate, channel counts and duration agree with *_eeg.json', '; '.join(problems) or None

    # A status is good, bad or n/a, each but good with its reason; a channel
    # MNE reads as NaN throughout was not judged: n/a, never good.
    problems = ['%s: status %r, description %r' % (c['name'], c['status'], c['status_description'])
                for c in channels if c['status'] not in ('good', 'bad', 'n/a') or
                (c['status'] != 'good' and c['status_description'] in ('', 'n/a'))]
    eeg = [k for k, t in enumerate(types) if t == 'eeg']
    empty = [raw.ch_names[k] for k, row in zip(eeg, raw.get_data(picks=eeg)) if np.isnan(row).all()] if eeg else []
    problems += ['%s: NaN throughout, status %r' % (name, c['status'])
                 for name in empty for c in channels if c['name'] == name and c['status'] != 'n/a']
    yield 'channels.tsv status is good, bad or n/a with its reason (%d n/a, %d NaN throughout)' % (
        sum(c['status'] == 'n/a' for c in channels), len(empty)), '; '.join(problems) or None

    # Every events.tsv row is an annotation of the data file on that sample,
    # and the file has no annotation events.tsv lacks.
    rate = raw.info['sfreq']
    found = []
    clock_texts = []
    for onset, text in zip(raw.annotations.onset, raw.annotations.description):
        for prefix in MARKER_TYPES:
            if text.startswith(prefix):
                text = text[len(prefix):]
        if text.startswith('EDGE clock fit: '):
            clock_texts.append(text)   # how the events were placed, not an event
        elif text != 'New Segment/':
            found.append((int(round(onset * rate)), text))
    if data_file.endswith('.vhdr'):
        # BrainVision keeps the clock fit in its header's comment, not among the markers
        with open(data_file, encoding='utf-8') as f:
            clock_texts = [line.split(': ', 1)[1] for line in f if line.startswith('Clock fit at ')]
    listed = [(int(e['sample']), e['trial_type']) for e in events]
    problems = []
    if sorted(found) != sorted(listed):
        problems.append('the file has %s, events.tsv %s' % (sorted(set(found) - set(listed)),
                                                               sorted(set(listed) - set(found))))
    for e in events:
        if abs(float(e['onset']) * rate - int(e['sample'])) > 1e-6:
            problems.append('onset %s is not sample %s / %g' % (e['onset'], e['sample'], rate))
    yield 'events.tsv rows are the file\'s annotations on their samples (%d rows, %d marks)' % (
        len(events), sum(t.startswith('BAD') for _, t in listed)), '; '.join(problems) or None
    if clock_texts:
        # The clock fit a data file states is the one the events' sidecar holds.
        try:
            with open(stem + '_events.json', encoding='utf-8') as f:
                fits = json.load(f)['ClockFit']['Streams']
        except (OSError, KeyError) as err:
            fits, problem = [], 'no ClockFit in the events\' sidecar: %r' % err
        else:
            drifts = ['drift %+.2f ppm' % fit['drift_ppm'] for fit in fits]
            problem = None if all(any(d in t for t in clock_texts) for d in drifts) and len(fits) == len(clock_texts) \
                else 'the file states %s, the sidecar %s' % (clock_texts, drifts)
        yield 'the events\' sidecar holds the clock fit the file states (%d)' % len(clock_texts), problem


def entities(name):
    """The entities of a file name ("sub-01_ses-1_task-rest_eeg.vhdr" ->
    {('sub', '01'), ('ses', '1'), ('task', 'rest')}): the parts with a "-"."""
    base = os.path.basename(name).split('.')[0]
    return {tuple(part.split('-', 1)) for part in base.split('_') if '-' in part}


def applicable(data_file, root, suffix):
    """The SUFFIX files (e.g. "electrodes.tsv") that apply to DATA_FILE by
    BIDS's inheritance principle, from its folder up to ROOT: at each level
    those whose entities all are the data file's. Returns (the deepest
    level's files, problems)."""
    own = entities(data_file)
    folder, found, problems = os.path.dirname(data_file), [], []
    while True:
        here = [f for f in glob.glob(os.path.join(folder, '*_' + suffix)) if entities(f) <= own]
        if len(here) > 1:
            problems.append('%d %s files apply at one level: %s' % (len(here), suffix,
                                                                    [os.path.basename(f) for f in here]))
        if here and not found:
            found = here
        if os.path.samefile(folder, root):
            return found, problems
        folder = os.path.dirname(folder)


def check_electrodes(data_file, root):
    stem = data_file[:data_file.rindex('_eeg.')]
    eeg = [c['name'] for c in table(stem + '_channels.tsv') if c['type'] == 'EEG']
    found, problems = applicable(data_file, root, 'electrodes.tsv')
    coords, more = applicable(data_file, root, 'coordsystem.json')
    problems += more
    if len(found) != 1:
        problems.append('%d electrodes files apply' % len(found))
    else:
        names = [row['name'] for row in table(found[0])]
        if names != eeg:
            problems.append('%s lists %s, the run\'s EEG channels are %s' % (os.path.basename(found[0]), names, eeg))
        if len(coords) != 1 or entities(coords[0]) != entities(found[0]):
            problems.append('coordsystem files %s for %s' % ([os.path.basename(c) for c in coords],
                                                             os.path.basename(found[0])))
    yield 'the electrodes file that applies (inheritance principle) lists exactly its %d EEG channels' % len(eeg), \
        '; '.join(problems) or None
    if len(found) != 1:
        return
    # MNE-BIDS finds the run by its entities and reads its positions.
    keys = dict(entities(data_file))
    path = mne_bids.BIDSPath(root=root, subject=keys.get('sub'), session=keys.get('ses'), task=keys.get('task'),
                             acquisition=keys.get('acq'), run=keys.get('run'), datatype='eeg', suffix='eeg',
                             extension=os.path.splitext(data_file)[1])
    raw = mne_bids.read_raw_bids(path, verbose='error')
    channels = [c['name'] for c in table(stem + '_channels.tsv')]
    positions = {row['name']: np.array([float(row[a]) for a in 'xyz']) / 1000 for row in table(found[0])}
    problems = [] if raw.ch_names == channels else ['channels %s, channels.tsv %s' % (raw.ch_names, channels)]
    for ch in raw.info['chs']:
        loc = ch['loc'][:3]
        placed = bool(np.all(np.isfinite(loc)) and np.any(loc != 0))
        if ch['ch_name'] in positions:
            if not placed or np.abs(loc - positions[ch['ch_name']]).max() > 1e-6:
                problems.append('%s at %s, electrodes.tsv %s' % (ch['ch_name'], loc, positions[ch['ch_name']]))
        elif placed:
            problems.append('%s has a position %s but no electrode' % (ch['ch_name'], loc))
    yield 'MNE-BIDS read_raw_bids(%s) gives its channels, positions for its %d electrodes only' % (
        os.path.basename(str(path.fpath)), len(positions)), '; '.join(problems) or None


def texts(value):
    return ['' if isinstance(v, np.ndarray) and v.size == 0 else str(v) for v in np.atleast_1d(value)]


def check_truth(data_file, mat):
    """The events.tsv rows of DATA_FILE against the recording it was written from."""
    rec = scipy.io.loadmat(mat, squeeze_me=True, struct_as_record=False)['recording']
    rate = float(rec.rate)
    stem = data_file[:data_file.rindex('_eeg.')]
    events = table(stem + '_events.tsv')
    got = sorted((int(e['sample']), e['trial_type']) for e in events if not e['trial_type'].startswith('BAD'))
    wanted = sorted((int(round(float(o) * rate)), ''.join(c if ord(c) >= 32 else ' ' for c in t))
                    for o, t in zip(np.atleast_1d(rec.annotations.onset), texts(rec.annotations.text)))
    yield 'events.tsv has each annotation on its exact sample (%d)' % len(wanted), None if got == wanted else \
        'rows %s, the recording %s' % (got, wanted)
    gaps = sorted(int(round(float(o) * rate)) for o in np.atleast_1d(getattr(rec.gaps, 'onset', [])))
    got = sorted(int(e['sample']) for e in events if e['trial_type'].startswith('BAD reconnect gap'))
    problems = [] if got == gaps else ['gap rows at %s, the recording\'s gaps at %s' % (got, gaps)]
    sample = np.atleast_1d(rec.sample).astype(int)
    if sample.size:   # the samples were kept: every jump is a row of its own
        previous = np.concatenate([[-1], sample[:-1]])
        runs = sorted(int(p + 1) for p, s in zip(previous, sample) if s - p > 1)
        got = sorted(int(e['sample']) for e in events if e['trial_type'].startswith(('BAD lost', 'BAD reconnect')))
        if got != runs:
            problems.append('rows of positions without samples at %s, the recording jumps at %s' % (got, runs))
    yield 'events.tsv has each reconnect gap (%d) and run of lost samples on its sample' % len(gaps), \
        '; '.join(problems) or None


def main(validator, listing, truth):
    passed = failed = 0

    def report(name, what, problem):
        nonlocal passed, failed
        if problem is None:
            passed += 1
            print('PASS bids %s: %s' % (name, what))
        else:
            failed += 1
            print('FAIL bids %s: %s\n    %s' % (name, what, problem))

    with open(listing, encoding='utf-8') as f:
        folders = [line.strip() for line in f if line.strip()]
    for folder in folders:
        name = os.path.basename(folder)
        report(name, 'the BIDS validator reports no error', validate(validator, folder))
        files = sorted(glob.glob(os.path.join(folder, 'sub-*', '**', 'eeg', '*_eeg.*'), recursive=True))
        files = [f for f in files if f.endswith(('.edf', '.bdf', '.vhdr'))]
        subjects = sorted(glob.glob(os.path.join(folder, 'sub-*')))
        runs = glob.glob(os.path.join(folder, 'sub-*', '**', 'eeg', '*_eeg.json'), recursive=True)
        bare = [s for s in subjects if not any(f.startswith(s + os.sep) for f in files)]
        report(name, 'a data file per run (%d) and one at least per subject (%d)' % (len(runs), len(subjects)),
               None if files and len(files) == len(runs) and not bare else 'data files %s' % files)
        for data_file in files:
            label = os.path.relpath(data_file, os.path.dirname(folder))
            try:
                results = list(check_recording(data_file))
            except Exception as err:  # a file MNE cannot open fails its checks
                results = [('open with MNE-Python', '%s: %s' % (type(err).__name__, err))]
            for what, problem in results:
                report(label, what, problem)
            try:
                results = list(check_electrodes(data_file, folder))
            except Exception as err:  # a run MNE-BIDS cannot read fails its checks
                results = [('read with MNE-BIDS', '%s: %s' % (type(err).__name__, err))]
            for what, problem in results:
                report(label, what, problem)
    with open(truth, encoding='utf-8') as f:
        pairs = [line.rstrip('\n').split('\t') for line in f if line.strip()]
    for data_file, mat in pairs:
        label = os.path.relpath(data_file, os.path.dirname(os.path.abspath(truth)))
        try:
            results = list(check_truth(data_file, mat))
        except Exception as err:
            results = [('compare with the recording', '%s: %s' % (type(err).__name__, err))]
        for what, problem in results:
            report(label, what, problem)
    print('bids: %d passed, %d failed' % (passed, failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3]))
