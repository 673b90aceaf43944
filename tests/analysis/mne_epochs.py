"""Epoch a recording's file in MNE-Python as its users do, and write what came out.

Usage: mne_epochs.py FILE EVENT TMIN POINTS OUT.json

Reads FILE (.edf, .bdf, .vhdr or .set), takes the events named EVENT
("Comment/EVENT" in BrainVision) from events_from_annotations, and makes mne.Epochs of POINTS samples from TMIN
(s) with reject_by_annotation, so an epoch over a BAD span is dropped. An
EEGLAB file is first given the two remedies the toolbox's guide names: each
"boundary" made a zero-length "BAD boundary" (MNE takes EEGLAB's boundaries
for ordinary annotations), and the rows that are not EEG scaled back by 1e6
(MNE reads every row of a .set as microvolts). Writes JSON: "samples", each
kept epoch's event sample (from 0, among the file's samples), and
"average", channels by POINTS, in the file's units (EEG in microvolts),
and "largest", each channel's largest magnitude over the epochs.
"""
import json
import sys

import mne
import numpy as np


def read(path):
    if path.endswith('.set'):
        raw = mne.io.read_raw_eeglab(path, preload=True, verbose='error')
        a = raw.annotations
        boundary = a.description == 'boundary'
        raw.set_annotations(mne.Annotations(a.onset, np.where(boundary, 0.0, a.duration),
                                            np.where(boundary, 'BAD boundary', a.description),
                                            orig_time=a.orig_time))
        other = [k for k, kind in enumerate(raw.get_channel_types()) if kind != 'eeg']
        if other:
            raw.apply_function(lambda x: x * 1e6, picks=other, channel_wise=False)
        return raw
    if path.endswith('.vhdr'):
        return mne.io.read_raw_brainvision(path, preload=True, verbose='error')
    reader = mne.io.read_raw_bdf if path.endswith('.bdf') else mne.io.read_raw_edf
    return reader(path, preload=True, infer_types=True, verbose='error')


def main(path, event, tmin, points, out):
    raw = read(path)
    rate = raw.info['sfreq']
    # BrainVision's annotations are "TYPE/DESCRIPTION" ("Comment/stim")
    named = [text for text in set(raw.annotations.description) if text.split('/')[-1] == event]
    events, ids = mne.events_from_annotations(raw, event_id={text: 1 for text in named}, verbose='error')
    tmax = tmin + (points - 1) / rate
    epochs = mne.Epochs(raw, events, event_id={event: 1}, tmin=tmin, tmax=tmax, baseline=None, picks='all',
                        reject_by_annotation=True, preload=True, verbose='error')
    scale = np.array([1e6 if kind == 'eeg' else 1.0 for kind in epochs.get_channel_types()])
    data = epochs.get_data() * scale[None, :, None]
    with open(out, 'w', encoding='utf-8') as f:
        json.dump({'samples': [int(s) for s in epochs.events[:, 0]],
                   'labels': epochs.ch_names,
                   'average': data.mean(axis=0).tolist(),
                   'largest': np.abs(data).max(axis=(0, 2)).tolist()}, f)


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2], float(sys.argv[3]), int(sys.argv[4]), sys.argv[5])
