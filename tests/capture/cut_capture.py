"""Cuts a capture file short, for the replay of torn captures.

Reads the frames as the file format lays them out (8 bytes "D5813CAP", then
frames of a u32 length, the body, whose first byte is the frame type, and a
u32 CRC-32; a call's frame and the return frame after it taken as one), and
writes one file per cut point:

  magic-3         3 bytes: not even the file's first 8
  header-<n>      n bytes into the file, inside the header frame
  after-header    right after the header: no call
  between         after the frame of the call in the middle of the session
  inside          inside the frame of that call, halfway through it
  last            inside the last frame, one byte short of its end

and prints one line per file: its name, the number of call frames that lie
whole in it, and the offset of the frame it cuts short ("-" for a cut
between frames).

  python3 cut_capture.py CAPTURE OUT_DIR
"""

import os
import struct
import sys
import zlib

CALL = 3
RETURN = 5


def frames(data):
    """(start, end, type) of every frame; the file must be whole."""
    if data[:8] != b"D5813CAP":
        raise SystemExit("not a capture file")
    at, out = 8, []
    while at < len(data):
        (length,) = struct.unpack_from("<I", data, at)
        body = data[at + 4 : at + 4 + length]
        (crc,) = struct.unpack_from("<I", data, at + 4 + length)
        if len(body) != length or zlib.crc32(body) != crc:
            raise SystemExit("frame at byte %d is not whole" % at)
        if body[0] == RETURN and out and out[-1][2] == CALL:
            # What the call did: one with the call's frame before it, as the
            # readers take them.
            out[-1] = (out[-1][0], at + 8 + length, CALL)
        else:
            out.append((at, at + 8 + length, body[0]))
        at += 8 + length
    return out


def main():
    capture, out_dir = sys.argv[1], sys.argv[2]
    data = open(capture, "rb").read()
    layout = frames(data)
    header_start, header_end, header_type = layout[0]
    if header_type != 1:
        raise SystemExit("the first frame is no header")
    calls = [f for f in layout if f[2] == CALL]
    middle = calls[len(calls) // 2]

    def whole_calls(cut):
        return sum(1 for f in calls if f[1] <= cut)

    def torn_at(cut):
        for start, end, _ in layout:
            if start < cut < end:
                return str(start)
        return "-"

    cuts = [
        ("magic-3", 3),
        ("header-12", 12),
        ("header-%d" % (header_end - header_start - 1), header_end - 1),
        ("after-header", header_end),
        ("between", middle[1]),
        ("inside", (middle[0] + middle[1]) // 2),
        ("last", len(data) - 1),
    ]
    for name, cut in cuts:
        with open(os.path.join(out_dir, name + ".d5813cap"), "wb") as f:
            f.write(data[:cut])
        print(name, whole_calls(cut), torn_at(cut))


main()
