#!/usr/bin/python3
"""Open the BrainVision (.vhdr, .vmrk, .eeg) and EEGLAB (.set) files that
vx_save wrote with readers we did not write, and compare them with the
recordings they were written from.

Usage: check_continuous.py READER FOLDER CASE...

READER is mne (MNE-Python's read_raw_brainvision and read_raw_eeglab) or neo
(python3-neo's BrainVisionRawIO, BrainVision only). FOLDER holds, per CASE,
CASE.vhdr (with CASE.vmrk and CASE.eeg), CASE.set, CASE_fdt.set (with
CASE_fdt.fdt) and CASE.mat (the recording, saved by Octave itself), as
make_check_files.m writes them.

What the files must hold, from the recording alone: BrainVision the
continuous grid from position 0, positions without a sample (lost samples,
reconnect gaps) 0 and marked "BAD ..." over their span, as IEEE float32
(exactly the recording's values rounded to float32; the counter modulo
2^24), every annotation on its sample round(onset * rate), counted from 1;
EEGLAB only the samples that arrived, as doubles (as float32 in an
.fdt), with a "boundary" event
between the samples either side of each run of positions without one (its
duration the positions removed) and every annotation on its sample among
those that arrived (EEGLAB's latency, from 1).
Prints one PASS/FAIL line per check and closes with "READER: N passed, N failed".
"""
import sys

import numpy as np

import expected

COUNTER_MODULUS = 2 ** 24   # bv_layout.m


def kinds(rec):
    return expected.texts(rec.channels.kinds)


def marks(rec):
    """(first position, count, text prefix) of each run of positions without
    a sample: a reconnect gap where one of rec.gaps starts there, else lost
    samples."""
    rate = float(rec.rate)
    sample = np.atleast_1d(rec.sample).astype(int)
    previous = np.concatenate([[-1], sample[:-1]])
    gap_onsets = []
    if hasattr(rec, 'gaps') and hasattr(rec.gaps, 'onset'):
        gap_onsets = np.atleast_1d(rec.gaps.onset).astype(float)
    runs = []
    for at in np.flatnonzero(sample - previous > 1):
        first, count = previous[at] + 1, sample[at] - previous[at] - 1
        gap = any(abs(o * rate - first) <= 0.5 for o in gap_onsets)
        runs.append((int(first), int(count), 'BAD reconnect gap: ' if gap else 'BAD lost samples: %d (' % count))
    return runs


def grid(rec, counter_modulus=None):
    data = np.atleast_2d(rec.data).astype(float)
    sample = np.atleast_1d(rec.sample).astype(int)
    values = np.zeros((data.shape[0], sample[-1] + 1))
    values[:, sample] = data
    if counter_modulus:
        counter = np.array([k == 'counter' for k in kinds(rec)])
        values[counter] = np.mod(np.round(values[counter]), counter_modulus)
    return values


def wanted_events(rec):
    """(sample, duration in samples, text or text prefix, is_prefix) by sample."""
    rate = float(rec.rate)
    events = [(int(round(float(o) * rate)), 0, ''.join(c if ord(c) >= 32 else ' ' for c in t), False)
              for o, t in zip(np.atleast_1d(rec.annotations.onset), expected.texts(rec.annotations.text))]
    events += [(first, count, prefix, True) for first, count, prefix in marks(rec)]
    return sorted(events, key=lambda e: e[0])


def compare_events(got, rec, strip=(), point=0):
    """GOT: (onset s, duration s, text); STRIP: type prefixes the reader puts
    before a text; POINT: the length an annotation has in the format (a
    BrainVision marker spans 1 point). MNE keeps onsets to the microsecond,
    which at 16000 Hz is 0.016 samples: a slip of one sample is 60 times that."""
    rate = float(rec.rate)
    slack = max(1e-6, rate * 1e-6)
    found = []
    for onset, duration, text in got:
        for prefix in strip:
            if text.startswith(prefix):
                text = text[len(prefix):]
                break
        else:
            if strip:
                continue   # a marker of another type: New Segment
        found.append((onset * rate, duration * rate, text))
    found.sort(key=lambda f: f[0])
    wanted = wanted_events(rec)
    if len(found) != len(wanted):
        return '%d events %s, expected %d' % (len(found), [f[2] for f in found], len(wanted))
    for (sample, count, text, is_prefix), (g_at, g_count, g_text) in zip(wanted, found):
        count = count if is_prefix else point
        if not (g_text.startswith(text) if is_prefix else g_text == text):
            return 'text %r, expected %r' % (g_text, text)
        if abs(g_at - sample) > slack:
            return '%r at sample %.6f, expected %d' % (text, g_at, sample)
        if abs(g_count - count) > 1e-6:
            return '%r over %.6f samples, expected %d' % (text, g_count, count)
    return None


def eeglab_events(rec):
    """(point from 0 among the samples that arrived, duration in points, text):
    an annotation on its sample (between two samples where none is), a
    boundary between the samples either side of a run without one."""
    rate = float(rec.rate)
    sample = np.atleast_1d(rec.sample).astype(int)
    events = []
    for o, t in zip(np.atleast_1d(rec.annotations.onset), expected.texts(rec.annotations.text)):
        position = int(round(float(o) * rate))
        before = int(np.searchsorted(sample, position))
        held = before < len(sample) and sample[before] == position
        events.append((before if held else before - 0.5, 0, t))
    for first, count, _ in marks(rec):
        events.append((int(np.searchsorted(sample, first)) - 0.5, count, 'boundary'))
    return sorted(events)


def compare_eeglab_events(got, rec):
    """GOT: (onset s, duration s, text) as MNE reads a .set: MNE cuts an
    annotation that starts before the data (a boundary before the first
    sample, at -0.5) to start at 0, and keeps onsets to the microsecond."""
    rate = float(rec.rate)
    slack = max(1e-6, rate * 1e-6)
    found = sorted((onset * rate, duration * rate, text) for onset, duration, text in got)
    wanted = [(max(at, 0), count - max(0, -at), text) for at, count, text in eeglab_events(rec)]
    if len(found) != len(wanted):
        return '%d events %s, expected %d' % (len(found), [f[2] for f in found], len(wanted))
    for (at, count, text), (g_at, g_count, g_text) in zip(wanted, found):
        if g_text != text or abs(g_at - at) > slack or abs(g_count - count) > slack:
            return '%r at point %.6f over %.6f, expected %r at %.1f over %d' % (g_text, g_at, g_count, text, at, count)
    return None


def check_types(labels, got_types, rec):
    want = ['eeg' if k == 'EEG' else 'misc' for k in kinds(rec)]
    problems = []
    if labels != expected.texts(rec.channels.labels):
        problems.append('labels %s' % labels)
    if got_types != want:
        problems.append('types %s, expected %s' % (got_types, want))
    return '; '.join(problems) or None


def mne_checks(folder, name, rec):
    import mne
    rate = float(rec.rate)
    raw = mne.io.read_raw_brainvision('%s/%s.vhdr' % (folder, name), preload=True, verbose='error')
    yield 'BrainVision (MNE): labels and types (eeg; misc for motion and counter)', check_types(
        raw.ch_names, raw.get_channel_types(), rec)
    yield 'BrainVision (MNE): rate and start (to the microsecond)', None if raw.info['sfreq'] == rate and (
        abs(raw.info['meas_date'].timestamp() - float(rec.start_time)) <= 1e-6) \
        else 'rate %r, start %s' % (raw.info['sfreq'], raw.info['meas_date'])
    # MNE scales the uV rows to volts in double precision; back in uV and
    # rounded to float32 each value must be the float32 of the recording's.
    scale = np.array([1e6 if k == 'EEG' else 1.0 for k in kinds(rec)])[:, None]
    want = grid(rec, COUNTER_MODULUS).astype(np.float32)
    got = (raw.get_data() * scale).astype(np.float32)
    same = got.shape == want.shape and np.array_equal(got, want, equal_nan=True)
    yield 'BrainVision (MNE): every sample float32-exact, lost positions 0', None if same else 'differs: %s' % (
        'shape %s, expected %s' % (got.shape, want.shape) if got.shape != want.shape else
        'largest difference %g' % np.nanmax(np.abs(got - want)))
    got = list(zip(raw.annotations.onset, raw.annotations.duration, raw.annotations.description))
    yield 'BrainVision (MNE): annotations and marks on their samples (from 1 in the file)', compare_events(
        got, rec, strip=('Comment/', 'Bad Interval/'), point=1)
    kept = raw.get_data(reject_by_annotation='omit', verbose='error').shape[1]
    yield 'BrainVision (MNE): reject_by_annotation skips exactly the marked positions', None if kept == len(
        np.atleast_1d(rec.sample)) else '%d kept, expected %d' % (kept, len(np.atleast_1d(rec.sample)))

    # A .set with its data inside (doubles) and one with them in its .fdt
    # (float32, as vx_save writes a dataset past a MAT-file's bound).
    for stem, kind in ((name, 'doubles'), (name + '_fdt', 'float32 .fdt')):
        raw = mne.io.read_raw_eeglab('%s/%s.set' % (folder, stem), preload=True, verbose='error')
        what = 'EEGLAB %s (MNE)' % kind
        yield '%s: labels and types' % what, check_types(raw.ch_names, raw.get_channel_types(), rec)
        yield '%s: rate' % what, None if raw.info['sfreq'] == rate else 'rate %r' % raw.info['sfreq']
        # MNE takes every row of a .set as uV and scales it to volts.
        want = np.atleast_2d(rec.data).astype(float)
        got = raw.get_data() * 1e6
        if kind == 'doubles':
            same = got.shape == want.shape and np.allclose(got, want, rtol=1e-12, atol=1e-9, equal_nan=True)
        else:
            same = got.shape == want.shape and np.array_equal(got.astype(np.float32), want.astype(np.float32),
                                                              equal_nan=True)
        yield '%s: every sample that arrived (%s), none invented' % (what, kind), None if same else (
            'shape %s, expected %s' % (got.shape, want.shape) if got.shape != want.shape else 'differs')
        got = list(zip(raw.annotations.onset, raw.annotations.duration, raw.annotations.description))
        yield '%s: events on their samples, a boundary at each discontinuity' % what, compare_eeglab_events(got, rec)


def neo_checks(folder, name, rec):
    from neo.rawio import BrainVisionRawIO
    reader = BrainVisionRawIO(filename='%s/%s.vhdr' % (folder, name))
    reader.parse_header()
    channels = reader.header['signal_channels']
    labels = [str(n) for n in channels['name']]
    units = [str(u) for u in channels['units']]
    want_units = ['uV' if u == 'uV' else (u or 'n/a') for u in expected.texts(rec.channels.units)]
    problems = []
    if labels != expected.texts(rec.channels.labels):
        problems.append('labels %s' % labels)
    if units != want_units:
        problems.append('units %s, expected %s' % (units, want_units))
    if reader.get_signal_sampling_rate(0) != float(rec.rate):
        problems.append('rate %r' % reader.get_signal_sampling_rate(0))
    yield 'BrainVision (neo): labels, units and rate', '; '.join(problems) or None
    raw = reader.get_analogsignal_chunk(block_index=0, seg_index=0, stream_index=0)
    want = grid(rec, COUNTER_MODULUS).astype(np.float32).T
    same = raw.dtype == np.float32 and raw.shape == want.shape and np.array_equal(raw, want, equal_nan=True)
    yield 'BrainVision (neo): the stored float32 values exactly', None if same else 'dtype %s shape %s, expected %s' % (
        raw.dtype, raw.shape, want.shape)
    # neo gives each marker's position as the file counts it, from 1.
    names = [str(n) for n in reader.header['event_channels']['name']]
    got = []
    for index, kind in enumerate(names):
        positions, _, texts = reader.get_event_timestamps(block_index=0, seg_index=0, event_channel_index=index)
        got += [(int(p) - 1, str(t).replace('\\1', ','), kind) for p, t in zip(positions, texts)]
    found = sorted((p, t) for p, t, kind in got if kind in ('Comment', 'Bad Interval'))
    wanted = [(s, t) for s, _, t, _ in wanted_events(rec)]
    same = len(found) == len(wanted) and all(
        f[0] == w[0] and f[1].startswith(w[1]) for f, w in zip(found, sorted(wanted)))
    starts = [p for p, _, kind in got if kind == 'New Segment']
    yield 'BrainVision (neo): markers at positions from 1 (annotation sample + 1)', None if same and starts == [0] \
        else 'markers %s, expected %s; segment at %s' % (found, sorted(wanted), starts)


def main(reader, folder, cases):
    checks = {'mne': mne_checks, 'neo': neo_checks}[reader]
    passed = failed = 0
    for name in cases:
        rec, _ = expected.load(folder, name)
        try:
            results = list(checks(folder, name, rec))
        except Exception as err:  # a reader that cannot open the file fails its checks
            results = [('open with %s' % reader, '%s: %s' % (type(err).__name__, err))]
        for what, problem in results:
            if problem is None:
                passed += 1
                print('PASS %s %s: %s' % (reader, name, what))
            else:
                failed += 1
                print('FAIL %s %s: %s\n    %s' % (reader, name, what, problem))
    print('%s: %d passed, %d failed' % (reader, passed, failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3:]))
