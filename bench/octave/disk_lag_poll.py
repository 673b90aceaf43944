#!/usr/bin/python3
"""Poll an EDF+/BDF+ file that vx_record is writing, as a reader that
opens it at any instant would: every PERIOD seconds read the header's
record count and, from the last record it counts, the sample counter's
newest value. Writes one line "unix_time counter" per poll (counter -1
while no record is counted) to LOG until STOP exists.

Usage: disk_lag_poll.py FILE LOG STOP [PERIOD]
"""
import os
import sys
import time


def layout(head):
    header_bytes = int(head[184:192])
    ns = int(head[252:256])
    signals = head[256:header_bytes]
    labels = [signals[16 * k:16 * k + 16].decode('ascii').strip() for k in range(ns)]
    counts = [int(signals[ns * 216 + 8 * k:ns * 216 + 8 * k + 8]) for k in range(ns)]
    return header_bytes, labels, counts


def main(path, log, stop, period=0.002):
    period = float(period)
    shape = None
    with open(log, 'w') as out:
        while not os.path.exists(stop):
            now = time.time()
            counter = -1
            try:
                with open(path, 'rb') as f:
                    head = f.read(256)
                    if len(head) == 256:
                        records = int(head[236:244])
                        if shape is None:
                            f.seek(0)
                            shape = layout(f.read(int(head[184:192])))
                        header_bytes, labels, counts = shape
                        width = 3 if head[0] == 255 else 2
                        if records > 0:
                            at = labels.index('MISC Counter')
                            offset = header_bytes + (records - 1) * width * sum(counts) \
                                + width * (sum(counts[:at]) + counts[at] - 1)
                            f.seek(offset)
                            raw = f.read(width)
                            if len(raw) == width:
                                value = int.from_bytes(raw, 'little', signed=True)
                                counter = value - (-(2 ** (8 * width - 1)))   # the counter's lowest value is 0
            except (OSError, ValueError):
                pass
            out.write('%.6f %d\n' % (now, counter))
            time.sleep(period)


if __name__ == '__main__':
    main(*sys.argv[1:])
