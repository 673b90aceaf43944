"""Open files whose close was interrupted (SIGINT, SIGTERM) and finished by
the close the writer's onCleanup made, with MNE-Python and EDFlib (Debian's
libedf, through edflib_dump.c) as they lie, and check that every event of
the file (crash_close.m: "event 1" ... "event N") is there exactly once:
in the file or, as the file's mark "Events elsewhere: K in this file's
.events.tsv sidecar" says, in FILE.events.tsv.

Usage: check_interrupted_close.py DUMP COUNT FILE...
Prints one PASS/FAIL line per check and closes with "close: N passed, N failed".
"""
import collections
import os
import re
import subprocess
import sys
import tempfile

import mne

RESULTS = []
MARK = re.compile(r"^Events elsewhere: (\d+) in this file's \.events\.tsv sidecar$")


def record(what, problem):
    RESULTS.append(problem is None)
    print('%s close %s' % ('PASS' if problem is None else 'FAIL', what))
    if problem is not None:
        print('    ' + problem)


def sidecar_texts(path):
    with open(path + '.events.tsv', encoding='utf-8') as f:
        lines = f.read().splitlines()
    if lines[0] != 'onset\tduration\ttext':
        raise ValueError('the sidecar starts with %r' % lines[0])
    return [line.split('\t')[2] for line in lines[1:]]


def split_texts(texts):
    """The events' texts and the marks naming a sidecar, of a file's texts."""
    marks = [MARK.match(t) for t in texts if MARK.match(t)]
    events = [t for t in texts if t.startswith('event ')]
    return events, marks


def check(reader, path, texts, count):
    """Every one of "event 1" .. "event COUNT" once, in the file or its sidecar."""
    events, marks = split_texts(texts)
    elsewhere = []
    if marks:
        elsewhere = sidecar_texts(path)
        if len(elsewhere) != int(marks[0].group(1)):
            record('%s %s: the mark counts the sidecar' % (reader, path),
                   'mark %s, sidecar %d' % (marks[0].group(1), len(elsewhere)))
            return
    seen = collections.Counter(events + elsewhere)
    twice = [t for t, n in seen.items() if n > 1]
    missing = count - sum(1 for t in seen if re.match(r'^event \d+$', t))
    problem = None
    if twice or missing or len(marks) > 1:
        problem = '%d events twice (%s), %d missing, %d marks' % (len(twice), twice[:3], missing, len(marks))
    record('%s %s: every event once (%d in the file, %d in the sidecar)' % (
        reader, os.path.basename(path), len(events), len(elsewhere)), problem)


def main(dump, count, files):
    for path in files:
        try:
            raw = mne.io.read_raw_bdf(path, verbose='error') if path.endswith('.bdf') else \
                mne.io.read_raw_edf(path, verbose='error')
            check('mne', path, list(raw.annotations.description), count)
        except Exception as err:  # a file MNE cannot open fails its check
            record('mne %s: opens' % path, '%s: %s' % (type(err).__name__, err))
        with tempfile.TemporaryDirectory() as scratch:
            run = subprocess.run([dump, path, os.path.join(scratch, 'samples')], capture_output=True, text=True)
        if run.returncode != 0:
            record('edflib %s: opens as it lies' % path, run.stdout.strip() + ' ' + run.stderr.strip())
            continue
        texts = [line.split('\t', 3)[3] for line in run.stdout.splitlines() if line.startswith('annotation\t')]
        check('edflib', path, texts, count)
    print('close: %d passed, %d failed' % (sum(RESULTS), len(RESULTS) - sum(RESULTS)))
    return 0 if all(RESULTS) else 1


if __name__ == '__main__':
    sys.exit(main(sys.argv[1], int(sys.argv[2]), sys.argv[3:]))
