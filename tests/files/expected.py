"""What an EDF+ or BDF+ file written by vx_save must hold, worked out from the
recording alone and the layout vx_save documents, and the comparisons the
reader checks (check_with_mne.py, check_with_edflib.py) share.

The layout: the stream's sample grid from its sample 0; lost positions hold
physical 0 and an annotation "BAD lost samples: K (T ms)" lasting K samples
starts at the first; the last data record is padded with physical 0 under an
annotation "BAD end padding"; values beyond a signal's fixed range are
clipped to it under "BAD clipped: LABELS" (spans less than a second apart
joined); the counter is stored modulo 2^16 (EDF+) or 2^24 (BDF+); every value
is within half of the stated quantisation step of the recording's (clipped to
the range) and lies on that step from the stated physical minimum. Labels
carry the EDF+ type prefix: "EEG Fp1", "MISC AccX".
"""
import datetime
import os

import numpy as np
import scipy.io


def load(folder, name):
    """The recording (saved by Octave itself) and vx_save's INFO per format."""
    opts = dict(squeeze_me=True, struct_as_record=False)
    rec = scipy.io.loadmat(os.path.join(folder, name + '.mat'), **opts)['recording']
    info = scipy.io.loadmat(os.path.join(folder, name + '_info.mat'), **opts)
    return rec, info


def texts(value):
    """A cell array of texts as a list of str ('' comes back from loadmat as an empty array)."""
    return ['' if isinstance(v, np.ndarray) and v.size == 0 else str(v) for v in np.atleast_1d(value)]


def file_labels(rec):
    """The labels as the file holds them, with the EDF+ type prefix."""
    return [('EEG ' if k == 'EEG' else 'MISC ') + label
            for label, k in zip(texts(rec.channels.labels), texts(rec.channels.kinds))]


def start(rec):
    """The header's start: the UTC second in which sample 0 falls."""
    return datetime.datetime.fromtimestamp(np.floor(float(rec.start_time)), datetime.timezone.utc)


def counter_rows(rec):
    return np.array([k == 'counter' for k in texts(rec.channels.kinds)])


def grid(rec, info):
    """The continuous grid the file must hold, channels by samples."""
    data = np.atleast_2d(rec.data).astype(float)
    sample = np.atleast_1d(rec.sample).astype(int)
    values = np.zeros((data.shape[0], sample[-1] + 1))
    values[:, sample] = data
    counter = counter_rows(rec)
    low = np.atleast_1d(info.physical_min).astype(float)[:, None]
    high = np.atleast_1d(info.physical_max).astype(float)[:, None]
    values = np.where(counter[:, None], values, np.clip(values, low, high))
    values[counter] = np.mod(np.round(values[counter]), float(info.counter_modulus))
    return values


def clipped_spans(rec, info):
    """(first, last, rows) of the spans of values beyond their range, spans
    at most a second apart joined."""
    data = np.atleast_2d(rec.data).astype(float)
    sample = np.atleast_1d(rec.sample).astype(int)
    low = np.atleast_1d(info.physical_min).astype(float)[:, None]
    high = np.atleast_1d(info.physical_max).astype(float)[:, None]
    beyond = ((data < low) | (data > high)) & ~counter_rows(rec)[:, None]
    spans = []
    for column in np.flatnonzero(beyond.any(axis=0)):
        position, rows = sample[column], set(np.flatnonzero(beyond[:, column]))
        if spans and position - spans[-1][1] <= max(1, round(float(rec.rate))):
            spans[-1] = (spans[-1][0], position, spans[-1][2] | rows)
        else:
            spans.append((position, position, rows))
    return spans


def by_onset_and_text(note):
    """Annotations at one onset (a clock fit and an event at 0 s) in one order."""
    return (round(note[0], 6), note[2])


def annotations(rec, n_times, info):
    """(onset s, duration s or None, text) of every annotation the file must
    hold, by onset; for lost samples the text up to the duration in ms, for
    a clock fit its first words."""
    rate = float(rec.rate)
    notes = [(float(o), None, t) for o, t in zip(np.atleast_1d(rec.annotations.onset), texts(rec.annotations.text))]
    sample = np.atleast_1d(rec.sample).astype(int)
    previous = np.concatenate([[-1], sample[:-1]])
    for at in np.flatnonzero(sample - previous > 1):
        count = sample[at] - previous[at] - 1
        notes.append(((previous[at] + 1) / rate, count / rate, 'BAD lost samples: %d (' % count))
    labels = texts(rec.channels.labels)
    for first, last, rows in clipped_spans(rec, info):
        notes.append((first / rate, (last - first + 1) / rate,
                      'BAD clipped: ' + ' '.join(labels[r] for r in sorted(rows))))
    end = sample[-1] + 1
    if n_times > end:
        notes.append((end / rate, (n_times - end) / rate, 'BAD end padding'))
    # A recording from the headset carries each stream's clock fit, written
    # as a text at the start of its stream (its words are the toolbox's).
    for fit in np.atleast_1d(getattr(rec, 'clock_fit', [])):
        notes.append((float(fit.onset), None, 'EDGE clock fit: drift '))
    return sorted(notes, key=by_onset_and_text)


def unmarked(rec, n_times, info):
    """How many of the N_TIMES positions no BAD annotation covers."""
    rate = float(rec.rate)
    covered = np.zeros(n_times, bool)
    for onset, duration, text in annotations(rec, n_times, info):
        if text.lower().startswith('bad') and duration is not None:
            covered[int(round(onset * rate)):int(round((onset + duration) * rate))] = True
    return int(n_times - covered.sum())


def compare_samples(data, rec, info):
    """None, or what is wrong with DATA (channels by samples, the recording's units)."""
    labels, units = texts(rec.channels.labels), texts(rec.channels.units)
    wanted = grid(rec, info)
    n, spr = wanted.shape[1], int(info.samples_per_record)
    if data.shape[0] != len(labels) or not n <= data.shape[1] < n + spr:
        return 'shape %s, expected %d channels of %d samples and less than a record (%d) more' % (
            data.shape, len(labels), n, spr)
    step = np.atleast_1d(info.quantisation).astype(float)
    low = np.atleast_1d(info.physical_min).astype(float)
    error = np.abs(data[:, :n] - wanted).max(axis=1) / step
    tail = np.abs(data[:, n:]).max(axis=1, initial=0) / step
    off_step = np.abs(((data - low[:, None]) / step[:, None] + 0.5) % 1 - 0.5).max(axis=1)
    worst = int(np.argmax(error))
    if error[worst] > 0.5 + 1e-6:
        return '%s off by %.3g steps of %.3g %s' % (labels[worst], error[worst], step[worst], units[worst])
    if tail.max() > 0.5 + 1e-6:
        return 'the padding is not physical 0 (%s)' % labels[int(np.argmax(tail))]
    # Digital 0 is physical 0 in every row but the counter: a stored 0 (lost
    # positions, the padding) reads back as 0 exactly, not half a step off.
    zeros = np.zeros(data.shape, dtype=bool)
    zeros[:, :n] = wanted == 0
    zeros[:, n:] = True
    zeros[counter_rows(rec)] = False
    off_zero = np.where(zeros, np.abs(data), 0).max(axis=1) / step
    if off_zero.max() > 1e-6:
        worst = int(np.argmax(off_zero))
        return '%s reads a stored 0 as %.3g %s' % (labels[worst], off_zero[worst] * step[worst], units[worst])
    if off_step.max() > 1e-3:
        return '%s is not on its stated step' % labels[int(np.argmax(off_step))]
    return None


def compare_annotations(got, rec, n_times, info):
    """None, or what is wrong with GOT: (onset s, duration s or None, text) tuples."""
    rate = float(rec.rate)
    wanted = annotations(rec, n_times, info)
    got = sorted(got, key=by_onset_and_text)
    if len(got) != len(wanted):
        return '%d annotations %s, expected %d' % (len(got), [g[2] for g in got], len(wanted))
    for (onset, duration, text), (g_onset, g_duration, g_text) in zip(wanted, got):
        same_text = g_text.startswith(text) if text.startswith(('BAD lost samples', 'EDGE clock fit: ')) else g_text == text
        if not same_text:
            return 'text %r, expected %r' % (g_text, text)
        if abs(g_onset - onset) >= 1 / rate:
            return '%r at %.6f s, expected %.6f s' % (text, g_onset, onset)
        if duration is not None and (g_duration is None or abs(g_duration - duration) >= 1 / rate):
            return '%r lasts %s s, expected %.6f s' % (text, g_duration, duration)
    return None


def run(reader, check_file, folder, cases):
    """Run CHECK_FILE(path, rec, info, fmt) -> [(what, problem or None)] over
    every case and format; print PASS/FAIL lines and READER: N passed, N failed."""
    passed = failed = 0
    for name in cases:
        rec, infos = load(folder, name)
        for fmt in ('edf', 'bdf'):
            path = os.path.join(folder, '%s.%s' % (name, fmt))
            try:
                results = list(check_file(path, rec, infos[fmt], fmt))
            except Exception as err:  # a reader that cannot open the file fails the file's checks
                results = [('open with %s' % reader, '%s: %s' % (type(err).__name__, err))]
            for what, problem in results:
                if problem is None:
                    passed += 1
                    print('PASS %s %s.%s: %s' % (reader, name, fmt, what))
                else:
                    failed += 1
                    print('FAIL %s %s.%s: %s\n    %s' % (reader, name, fmt, what, problem))
    print('%s: %d passed, %d failed' % (reader, passed, failed))
    return 1 if failed else 0
