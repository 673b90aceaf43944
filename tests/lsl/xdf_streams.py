"""The streams of an XDF file as pyxdf reads them, for the LSL tests.

Usage: /usr/bin/python3 xdf_streams.py FILE.xdf PREFIX [raw]
With pyxdf on PYTHONPATH; its clock synchronisation on, and its dejitter
on as by default, or off with "raw" (the stamps as the outlet pushed them,
mapped by LabRecorder's clock offsets). Writes, per stream, PREFIX.<n>.info
(name, type, channel count, sample count), PREFIX.<n>.header (the stream's
header as lines of "path<TAB>text": nominal_srate, desc/channels/channel/label
and so on, in the file's order; effective_srate as pyxdf measured it) and
either PREFIX.<n>.values (numeric streams: per sample, as doubles, the
stamp and the channels' values) or PREFIX.<n>.markers (text streams: per
marker, its text's UTF-8 bytes in hex and its stamp), in the file's order;
and PREFIX.count with the number of streams.
"""
import sys

import numpy as np
import pyxdf


def header_lines(node, path):
    """The leaves of pyxdf's header (dicts of lists) as (path, text) pairs."""
    if isinstance(node, dict):
        for name, value in node.items():
            yield from header_lines(value, f"{path}/{name}" if path else name)
    elif isinstance(node, list):
        for item in node:
            yield from header_lines(item, path)
    elif node is not None:
        yield path, str(node)


def main(path, prefix, raw):
    streams, _ = pyxdf.load_xdf(path, dejitter_timestamps=not raw)
    for n, stream in enumerate(streams, start=1):
        info = stream["info"]
        stamps = np.asarray(stream["time_stamps"], dtype=float)
        series = stream["time_series"]
        with open(f"{prefix}.{n}.info", "w", encoding="utf-8") as out:
            out.write(f"{info['name'][0]}\t{info['type'][0]}\t{info['channel_count'][0]}\t{len(stamps)}\n")
        with open(f"{prefix}.{n}.header", "w", encoding="utf-8") as out:
            for name, text in header_lines(info, ""):
                out.write(f"{name}\t{text}\n")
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
    main(sys.argv[1], sys.argv[2], len(sys.argv) > 3 and sys.argv[3] == "raw")
