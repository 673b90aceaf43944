"""The streams of an XDF file as pyxdf reads them, for the LSL tests.

Usage: /usr/bin/python3 xdf_streams.py FILE.xdf PREFIX
With pyxdf on PYTHONPATH (its clock synchronisation and dejitter on, as by
default). Writes, per stream, PREFIX.<n>.info (name, type, channel count,
sample count) and either PREFIX.<n>.values (numeric streams: per sample,
as doubles, the stamp and the channels' values) or PREFIX.<n>.markers
(text streams: per marker, its text's UTF-8 bytes in hex and its stamp),
in the file's order; and PREFIX.count with the number of streams.
"""
import sys

import numpy as np
import pyxdf


def main(path, prefix):
    streams, _ = pyxdf.load_xdf(path)
    for n, stream in enumerate(streams, start=1):
        info = stream["info"]
        stamps = np.asarray(stream["time_stamps"], dtype=float)
        series = stream["time_series"]
        with open(f"{prefix}.{n}.info", "w", encoding="utf-8") as out:
            out.write(f"{info['name'][0]}\t{info['type'][0]}\t{info['channel_count'][0]}\t{len(stamps)}\n")
        if info["channel_format"][0] == "string":
            with open(f"{prefix}.{n}.markers", "w", encoding="ascii") as out:
                for text, stamp in zip(series, stamps):
                    out.write(f"{text[0].encode('utf-8').hex() or '-'}\t{stamp:.9f}\n")
        else:
            rows = np.column_stack([stamps, np.asarray(series, dtype=float)])
            rows.astype("<f8").tofile(f"{prefix}.{n}.values")
    with open(f"{prefix}.count", "w", encoding="ascii") as out:
        out.write(f"{len(streams)}\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
