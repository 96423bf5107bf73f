"""A capture cut into segments as the capture library writes them, replayed
and followed across them.

Segment 1 is the capture up to the return of call CUT and a frame 8 that
names segment 2; segment 2 is `d5813 capture trim --calls CUT+1-` of it
(a header, the images and setup calls a trimmed capture begins with, the
calls after) and a frame 7, the session's end. Checks: a plain replay with
--keep-going and a follow compare every call across the two; with
--remove-replayed both files go once compared, never one a frame 8 names
that is no segment of the capture (which also ends the reading there); a
segment with a divergence is kept. And a capture written while it is
followed, in pieces cut between call frames and their return frames.

  python3 follow_segments.py --work DIR --d5813 EXE --conform EXE
      --library LIB --mutant LIB --capture FILE --cut N
      [--emulator PROGRAM|ARGS...]
"""

import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import time
import zlib


def frame(body):
    return struct.pack("<I", len(body)) + body + struct.pack("<I", zlib.crc32(body))


def frames(data):
    at = 8
    while at + 8 <= len(data):
        (n,) = struct.unpack_from("<I", data, at)
        yield at, data[at + 4 : at + 4 + n]
        at += n + 8


def cut_after(data, cut):
    """The offset after call `cut`'s return frame and the releases after it."""
    end = None
    for at, body in frames(data):
        if end is not None:
            if body[0] != 4:
                return end
            end = at + len(body) + 8
            continue
        if body[0] == 3:
            (seq,) = struct.unpack_from("<Q", body, 4)
            pending = seq == cut
        elif body[0] == 5 and pending:
            end = at + len(body) + 8
    return end


def write_live(source, path):
    """Writes `source` to `path` in pieces, as this process's capture."""
    data = open(source, "rb").read()
    header_at, header = next(frames(data))
    body = bytearray(header)
    struct.pack_into("<B", body, 4, 2)  # system: Linux
    struct.pack_into("<I", body, 9, os.getpid())
    live = data[:header_at] + frame(bytes(body)) + data[header_at + len(header) + 8 :]
    cuts = [at + len(b) + 8 for at, b in frames(live) if b[0] == 3][::4] + [len(live)]
    done = 0
    with open(path + ".part", "wb") as f:
        for cut in cuts:
            f.write(live[done:cut])
            f.flush()
            if done == 0:
                os.rename(path + ".part", path)
            done = cut
            time.sleep(0.1)


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--write-live":
        write_live(sys.argv[2], sys.argv[3])
        return
    p = argparse.ArgumentParser()
    for name in ("--work", "--d5813", "--conform", "--library", "--mutant", "--capture"):
        p.add_argument(name, required=True)
    p.add_argument("--cut", type=int, required=True)
    p.add_argument("--emulator", default="")
    a = p.parse_args()
    emulator = [x for x in a.emulator.split("|") if x]
    shutil.rmtree(a.work, ignore_errors=True)
    os.makedirs(a.work)
    failures = []

    def run(*args):
        r = subprocess.run(emulator + list(args), cwd=a.work, capture_output=True, timeout=240)
        return r.returncode, r.stdout.decode("utf-8", "replace")

    data = open(a.capture, "rb").read()
    end = cut_after(data, a.cut)
    if end is None:
        sys.exit("no call %d in %s" % (a.cut, a.capture))
    rc, out = run(a.d5813, "capture", "trim", a.capture, "--calls", "%d-" % (a.cut + 1),
                  "-o", "tail.d5813cap")
    if rc != 0:
        sys.exit("trim failed: %s" % out)
    tail = open(os.path.join(a.work, "tail.d5813cap"), "rb").read()
    os.remove(os.path.join(a.work, "tail.d5813cap"))
    rc, out = run(a.conform, "--replay", a.capture, a.library)
    m = re.search(r"\nreplayed (\d+) calls?", out)
    if rc != 0 or not m:
        sys.exit("the capture does not replay whole: %s" % out)
    calls = int(m.group(1))

    def write(stem, next_name):
        first = data[:end] + frame(bytes([8]) + struct.pack("<I", 2) + next_name.encode())
        second = tail + frame(bytes([7]) + struct.pack("<Q", calls))
        with open(os.path.join(a.work, stem + ".d5813cap"), "wb") as f:
            f.write(first)
        with open(os.path.join(a.work, stem + ".2.d5813cap"), "wb") as f:
            f.write(second)

    def check(what, cond, out):
        if not cond:
            failures.append("%s:\n%s" % (what, out))

    agrees = r"\nreplayed %d calls?, 0 skipped: every call agrees" % calls
    for options in (["--keep-going"], ["--follow", "--idle", "5"]):
        write("seg", "seg.2.d5813cap")
        rc, out = run(a.conform, "--replay", "seg.d5813cap", a.library, *options)
        check("%s: every call of both segments agrees" % options,
              rc == 0 and re.search(agrees, out), out)
    # Both segments go once every call in them agreed.
    write("seg", "seg.2.d5813cap")
    rc, out = run(a.conform, "--replay", "seg.d5813cap", a.library, "--follow",
                  "--remove-replayed")
    left = sorted(f for f in os.listdir(a.work) if f.startswith("seg"))
    check("--remove-replayed: both segments removed (left: %s)" % left,
          rc == 0 and re.search(agrees, out) and not left, out)
    # A frame 8 that names a file of another name: not read, not removed.
    write("odd", "other.d5813cap")
    shutil.copy(os.path.join(a.work, "odd.2.d5813cap"), os.path.join(a.work, "other.d5813cap"))
    rc, out = run(a.conform, "--replay", "odd.d5813cap", a.library, "--follow",
                  "--remove-replayed")
    check("a next segment of another name is not followed",
          "not odd.2.d5813cap" in out and os.path.exists(os.path.join(a.work, "other.d5813cap"))
          and os.path.exists(os.path.join(a.work, "odd.2.d5813cap")), out)
    # A mutant diverges in one segment: that one is kept, the other goes.
    write("mut", "mut.2.d5813cap")
    rc, out = run(a.conform, "--replay", "mut.d5813cap", a.mutant, "--follow", "--keep-going",
                  "--remove-replayed")
    first = re.search(r"\ndivergence at call (\d+)", out)
    if first:
        kept = "mut.d5813cap" if int(first.group(1)) <= a.cut else "mut.2.d5813cap"
        check("the segment with the divergence (%s) is kept, the other removed" % kept,
              rc == 1 and sorted(f for f in os.listdir(a.work) if f.startswith("mut")) == [kept],
              out)
    else:
        check("the mutant diverges", False, out)
    # A range across the two segments, resynchronised at its first call and
    # ended at its last: the mutant's one divergence, and ten calls compared.
    write("range", "range.2.d5813cap")
    rc, out = run(a.conform, "--replay", "range.d5813cap", a.mutant, "--keep-going", "--calls",
                  "%d-%d" % (a.cut - 4, a.cut + 5))
    check("--calls %d-%d --keep-going: ten calls, one divergence" % (a.cut - 4, a.cut + 5),
          rc == 1 and "\nreplayed 10 calls, 0 skipped: 1 diverged, in 1 group" in out, out)
    # The capture written while it is followed, in pieces that end between
    # a call frame and its return frame: each call is replayed once whole.
    # The writer is a process of its own that the header names (one of
    # this system: a follower that cannot look for it ends by --idle).
    follower = subprocess.Popen(
        emulator + [a.conform, "--replay", "live.d5813cap", a.library, "--follow", "--idle", "5"],
        cwd=a.work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    subprocess.run([sys.executable, __file__, "--write-live", a.capture,
                    os.path.join(a.work, "live.d5813cap")], check=True, timeout=120)
    out = follower.communicate(timeout=240)[0].decode("utf-8", "replace")
    check("followed while written in pieces cut inside calls",
          follower.returncode == 0 and re.search(agrees, out), out)
    if failures:
        sys.exit("\n\n".join(failures))
    print("segments of %d calls replayed, followed and removed" % calls)


main()
