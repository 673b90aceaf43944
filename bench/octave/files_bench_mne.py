"""MNE-Python's side of files_bench.m for BrainVision:
    files_bench_mne.py FILE.vhdr OUT.vhdr
reads FILE.vhdr with mne.io.read_raw_brainvision (preload=True: every
sample in memory, as vx_load returns it), then writes its samples and
annotations as OUT.vhdr, .vmrk and .eeg the way MNE's BrainVision export
(pybv) does: the header and marker texts, the data scaled to microvolts
and written multiplexed as float32 by numpy's tofile. Prints "read_s
write_s", the seconds of each (the import of MNE not counted)."""
import os
import sys
import time

import mne


def write_brainvision(raw, vhdr):
    base = os.path.splitext(vhdr)[0]
    name = os.path.basename(base)
    data = raw.get_data()
    rate = raw.info['sfreq']
    labels = raw.ch_names
    lines = ['Brain Vision Data Exchange Header File Version 1.0', '', '[Common Infos]', 'Codepage=UTF-8',
             f'DataFile={name}.eeg', f'MarkerFile={name}.vmrk', 'DataFormat=BINARY',
             'DataOrientation=MULTIPLEXED', f'NumberOfChannels={len(labels)}',
             f'SamplingInterval={1e6 / rate:.12g}', '', '[Binary Infos]', 'BinaryFormat=IEEE_FLOAT_32', '',
             '[Channel Infos]']
    lines += [f'Ch{k + 1}={label},,0.1,µV' for k, label in enumerate(labels)]
    markers = ['Brain Vision Data Exchange Marker File, Version 1.0', '', '[Common Infos]', 'Codepage=UTF-8',
               f'DataFile={name}.eeg', '', '[Marker Infos]', 'Mk1=New Segment,,1,1,0']
    notes = raw.annotations
    for k, (onset, duration, text) in enumerate(zip(notes.onset, notes.duration, notes.description)):
        markers.append(f'Mk{k + 2}=Comment,{text},{int(round(onset * rate)) + 1},{max(1, int(round(duration * rate)))},0')
    with open(vhdr, 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines) + '\n')
    with open(base + '.vmrk', 'w', encoding='utf-8') as f:
        f.write('\n'.join(markers) + '\n')
    # volts to the resolution's steps (0.1 uV), channels of a sample together
    (data.T * 1e7).astype('<f4').tofile(base + '.eeg')


def main():
    began = time.perf_counter()
    raw = mne.io.read_raw_brainvision(sys.argv[1], preload=True, verbose='error')
    read_s = time.perf_counter() - began
    began = time.perf_counter()
    write_brainvision(raw, sys.argv[2])
    write_s = time.perf_counter() - began
    print(f'{read_s:.6f} {write_s:.6f}')


if __name__ == '__main__':
    main()
