"""Crafted capture files through every reader command.

Builds small files frame by frame, each wrong in one way (or, for the
first few, right in a way readers once failed on), runs every reader on
each (d5813 capture dump, dump --json, stats, trim; d5813 record show and
diff; d5813-conform --replay) and checks the exit status and the one line
each gives: a file that is no capture gets one line naming the file and
what is wrong; a frame that is damaged after the header ends the reading
there as a torn tail, whose reason the readers print.

  python3 crafted_captures.py --work DIR --d5813 EXE --conform EXE
                              --library LIB [--emulator PROGRAM|ARGS...]
"""

import argparse
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import zlib

RECORD = 30686


def frame(body):
    return struct.pack("<I", len(body)) + body + struct.pack("<I", zlib.crc32(body))


def text(b):
    return struct.pack("<H", len(b)) + b


def header(word=8, system=2, host=b"/crafted/host", real=b"/crafted/libDATA5813.real.so",
           version=1, process=1):
    return frame(
        bytes([1])
        + struct.pack("<HBBII", version, word, system, 0, process)
        + bytes([0])
        + struct.pack("<QI", 0, 0)
        + bytes([0])
        + struct.pack("<I", 0)
        + text(real)
        + text(host)
    )


def image(kind, index, size, runs=(), address=0x1000):
    body = bytes([2, kind]) + struct.pack("<IIQI", index, size, address, len(runs))
    for offset, data in runs:
        body += struct.pack("<II", offset, len(data)) + data
    return frame(body)


def run_of(kind, index, offset, data):
    return bytes([kind]) + struct.pack("<III", index, offset, len(data)) + data


def call(ordinal=46, sequence=1, arguments=b"\x00", tail=None, flags=0, host=()):
    """A call of d_ini_commem (no arguments, result 0) unless told otherwise;
    arguments is the u8 count and the values, tail what follows them, host
    its host writes (runs)."""
    body = bytes([3, flags]) + struct.pack("<HQIQI", ordinal, sequence, 1, 0, 0)
    body += struct.pack("<I", len(host)) + b"".join(host) + arguments
    body += tail if tail is not None else struct.pack("<I", 0) + bytes([1]) + struct.pack("<I", 0)
    body += struct.pack("<II", 0, 0)
    return frame(body)


def call_before_return(ordinal=46, sequence=1):
    """A format-2 call frame of d_ini_commem: the call before its return frame."""
    return frame(bytes([3, 0]) + struct.pack("<HQIQ", ordinal, sequence, 1, 0)
                 + struct.pack("<I", 0) + b"\x00" + struct.pack("<I", 0))


def next_segment(name, number=2):
    return frame(bytes([8]) + struct.pack("<I", number) + name)


def end(calls):
    return frame(bytes([7]) + struct.pack("<Q", calls))


MAGIC = b"D5813CAP"
# d_SetAddr5813(0, record#0, host, host) = record#0
HOST = b"\x03\x07" + b"\x00" * 8
SET_ADDR = b"\x04\x01" + b"\x00" * 4 + b"\x03\x01" + b"\x00" * 8 + HOST + HOST
SET_ADDR_TAIL = struct.pack("<I", 0) + b"\x03\x01" + b"\x00" * 8

# name: (bytes, kind, reason). kind "bad": no capture, every reader refuses
# it in one line; "torn": the reason ends the reading after the header;
# "good": it reads whole.
FILES = {
    # What readers once failed on (the last with a host write of no bytes).
    "record-image-size-0": (MAGIC + header() + image(1, 0, 0), "torn",
                            "an image of 0 bytes of a region of 30686"),
    "empty-image-run-0": (MAGIC + header() + image(1, 0, 0, [(0, b"")]), "torn",
                          "an image of 0 bytes of a region of 30686"),
    "record-image-run-0": (MAGIC + header() + image(1, 0, RECORD, [(0, b""), (668, b"\x1e\x05")])
                           + call(ordinal=34, arguments=SET_ADDR, tail=SET_ADDR_TAIL,
                                  host=[run_of(1, 0, 668, b"")]),
                           "good", None),
    "header-not-utf8": (MAGIC + header(host=b"/tmp/Gr\xf6\xdfe/host\x01",
                                       real=b"C:\\Gr\xc3\xb6\xc3\x9fe\\\xff.dll") + call(),
                        "good", None),
    # The session's end, and a next segment that is not there: read whole,
    # the missing segment said in one line (below).
    "session-end": (MAGIC + header() + call() + end(1), "good", None),
    "missing-next": (MAGIC + header() + call() + next_segment(b"missing-next.2.d5813cap"), "good",
                     None),
    # No capture.
    "empty": (b"", "bad", r"not a capture file \(no D5813CAP at its start\)"),
    "magic-only": (MAGIC, "bad", "the capture has no whole header"),
    "no-header-first": (MAGIC + call() + header(), "bad", "the first frame is not the header"),
    "header-word-size-3": (MAGIC + header(word=3), "bad", "a header of word size 3"),
    "header-system-9": (MAGIC + header(system=9), "bad", "a header of system 9"),
    "header-cut": (MAGIC + header()[:-5], "bad", "the capture has no whole header"),
    # Damaged after the header.
    "second-header": (MAGIC + header() + header(), "torn", "a second header"),
    "frame-length-0": (MAGIC + header() + b"\x00" * 8, "torn",
                       "a frame length of 0 bytes, which no frame has"),
    "frame-length-huge": (MAGIC + header() + struct.pack("<I", 0xFFFFFFFF) + b"\x03" * 8, "torn",
                          "a frame length of 4294967295 bytes, which no frame has"),
    "bad-checksum": (MAGIC + header() + call()[:-1] + b"\x00", "torn",
                     "a frame whose checksum does not match"),
    "unknown-frame-type": (MAGIC + header() + frame(b"\x09abc"), "torn", "unknown frame type 9"),
    "release-trailing-bytes": (MAGIC + header() + frame(b"\x04\x01" + b"\x00" * 4 + b"x"), "torn",
                               "bytes after the frame's last field"),
    "image-of-host-memory": (MAGIC + header() + image(7, 0, 8), "torn",
                             "an image of region kind 7, which has none"),
    "image-of-search-area-204": (MAGIC + header() + image(5, 204, 1032), "torn",
                                 "an image of region kind 5 number 204, which is none"),
    "image-run-outside": (MAGIC + header() + image(4, 0, 3632, [(3630, b"abc")]), "torn",
                          "image run outside the region"),
    "image-count-beyond": (MAGIC + header() + frame(bytes([2, 4]) + struct.pack("<IIQI", 0, 3632, 0,
                                                                                0x7FFFFFFF)),
                           "torn", "count beyond the frame"),
    "call-cut-short": (MAGIC + header() + frame(call()[4:-4][:20]), "torn",
                       "frame shorter than its fields"),
    "call-value-kind-9": (MAGIC + header() + call(ordinal=19, arguments=b"\x01\x09"), "torn",
                          "unknown value kind"),
    "call-region-kind-9": (MAGIC + header() + call(ordinal=19, arguments=b"\x01\x03\x09"), "torn",
                           "unknown region kind"),
    "call-array-of-no-argument": (
        MAGIC + header()
        + call(tail=struct.pack("<I", 1) + bytes([3, 1]) + struct.pack("<III", 0, 1, 4) + b"\0" * 4
               + bytes([1]) + struct.pack("<I", 0)),
        "torn", "an array of argument 3 of a call with 0"),
    # Next segments: a name with a directory part, a frame between a call and its return.
    "next-segment-up": (MAGIC + header() + next_segment(b"../x"), "torn",
                        "a next segment named '../x', not a file name of the capture's directory"),
    "next-segment-absolute": (MAGIC + header() + next_segment(b"/tmp/x.d5813cap"), "torn",
                              "a next segment named '/tmp/x.d5813cap', not a file name of the "
                              "capture's directory"),
    "next-segment-backslash": (MAGIC + header() + next_segment(b"..\\x"), "torn",
                               r"a next segment named '..\\x5cx', not a file name of the "
                               "capture's directory"),
    "next-segment-number-1": (MAGIC + header() + next_segment(b"a.d5813cap", 1), "torn",
                              "a next segment numbered 1"),
    "next-segment-mid-call": (MAGIC + header(version=2) + call_before_return()
                              + next_segment(b"next-segment-mid-call.2.d5813cap"), "torn",
                              "a frame before the return of call 1"),
    "frame-after-end": (MAGIC + header() + end(0) + call(), "torn",
                        "a frame after the session's end"),
    "call-array-huge": (
        MAGIC + header()
        + call(ordinal=11, arguments=b"\x02\x01" + b"\0" * 4 + b"\x03\x07" + b"\0" * 8,
               tail=struct.pack("<I", 1) + bytes([1, 1]) + struct.pack("<III", 0, 0x10000000, 4)),
        "torn", "array beyond the frame"),
}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--work", required=True)
    p.add_argument("--d5813", required=True)
    p.add_argument("--conform", required=True)
    p.add_argument("--library", required=True)
    p.add_argument("--emulator", default="")
    a = p.parse_args()
    a.d5813, a.conform, a.library = (os.path.abspath(x) for x in (a.d5813, a.conform, a.library))
    shutil.rmtree(a.work, ignore_errors=True)
    os.makedirs(os.path.join(a.work, "a-directory.d5813cap"))
    for name, (data, _, _) in FILES.items():
        with open(os.path.join(a.work, name + ".d5813cap"), "wb") as f:
            f.write(data)
    emulator = [e for e in a.emulator.split("|") if e]
    failures = []

    def run(program, *args):
        r = subprocess.run(emulator + [program] + list(args), cwd=a.work, capture_output=True)
        return r.returncode, r.stdout.decode("utf-8", "replace").replace("\r\n", "\n"), \
            r.stderr.decode("utf-8", "replace").replace("\r\n", "\n")

    def check(what, got, status, out_re=None, err_re=None, one_line=None):
        rc, out, err = got
        problems = []
        if rc != status:
            problems.append("exit status %d, expected %d" % (rc, status))
        if out_re and not re.search(out_re, out):
            problems.append("stdout does not match %r" % out_re)
        if err_re and not re.search(err_re, err):
            problems.append("stderr does not match %r" % err_re)
        if one_line is not None:
            lines = (out + err).splitlines()
            if len(lines) != 1 or not re.fullmatch(one_line, lines[0]):
                problems.append("not the one line %r" % one_line)
        if problems:
            failures.append("%s: %s\n--- stdout:\n%s--- stderr:\n%s" % (
                what, "; ".join(problems), out, err))

    cases = [(n, k, r) for n, (_, k, r) in FILES.items()]
    cases += [("a-directory", "bad", "a directory, not a file"),
              ("not-there", "bad", "cannot be opened: No such file or directory")]
    for name, kind, reason in cases:
        f = name + ".d5813cap"
        if kind == "bad":
            line = "d5813: %%s: %s: %s" % (re.escape(f), reason)
            for command in (["capture", "dump"], ["capture", "stats"]):
                check(name + ": " + " ".join(command),
                      run(a.d5813, *command, f), 2, one_line=line % " ".join(command))
            check(name + ": capture dump --json", run(a.d5813, "capture", "dump", f, "--json"), 2,
                  one_line=line % "capture dump")
            check(name + ": capture trim", run(a.d5813, "capture", "trim", f, "--calls", "1-",
                                               "-o", "out.d5813cap"), 2,
                  one_line=line % "capture trim")
            check(name + ": record show", run(a.d5813, "record", "show", f), 2,
                  one_line=line % "record show" if name != "empty" else
                  r"d5813: record show: empty.d5813cap is neither a capture nor a record "
                  r"\(0 bytes, a record has at least 30686\)")
            check(name + ": replay", run(a.conform, "--replay", f, a.library), 3,
                  one_line="d5813-conform: cannot replay %s: %s" % (re.escape(f), reason))
            continue
        # A reason of the frame layout itself is not "a damaged frame".
        torn = r"\ntorn tail at byte \d+: \d+ bytes skipped \((a damaged frame: )?%s\)\n" % reason \
            if kind == "torn" else None
        check(name + ": capture dump", run(a.d5813, "capture", "dump", f), 0,
              out_re=torn or r"^capture %s: format 1, Linux 64-bit" % re.escape(f))
        rc, out, err = run(a.d5813, "capture", "dump", f, "--json")
        check(name + ": capture dump --json", (rc, out, err), 0)
        try:
            doc = json.loads(out)
            if kind == "torn" and not doc["torn_tail"]:
                failures.append(name + ": capture dump --json: no torn_tail")
            if name == "header-not-utf8":
                want = ("/tmp/Gr\\xf6\\xdfe/host\\x01", "C:\\Gr\u00f6\u00dfe\\\\xff.dll")
                got = (doc["header"]["host"], doc["header"]["real_library"]["path"])
                if got != want:
                    failures.append(name + ": the header's texts are %r, expected %r" % (got, want))
        except (ValueError, KeyError) as e:
            failures.append(name + ": capture dump --json is no document: %s\n%s" % (e, out))
        check(name + ": capture stats", run(a.d5813, "capture", "stats", f), 0,
              out_re=torn or r"^capture %s: 1 calls" % re.escape(f))
        rc = 0 if kind == "good" else 2
        check(name + ": capture trim",
              run(a.d5813, "capture", "trim", f, "--calls", "1-", "-o", "out.d5813cap"), rc,
              one_line=None if kind == "good" else "d5813: capture trim: no call in the range")
        if name == "record-image-run-0":
            check(name + ": record show", run(a.d5813, "record", "show", f), 0,
                  out_re=r"\n  mcond_wavelen +668  1310\n")
        else:
            no_record = "d5813: %%s: slot 0 holds no record at the end in %s" % re.escape(f)
            check(name + ": record show", run(a.d5813, "record", "show", f), 2,
                  one_line=no_record % "record show")
            check(name + ": record diff", run(a.d5813, "record", "diff", f, f), 2,
                  one_line=no_record % "record diff")
        if kind == "torn":
            check(name + ": replay", run(a.conform, "--replay", f, a.library), 4,
                  out_re=r"\nreplayed 0 calls, 0 skipped: no call was compared, which is no pass; "
                  r"torn tail at byte \d+")
    # Whole, but a caller array whose elements are not its row's size: the
    # dump shows it, the replay refuses it (the library would run past it).
    f = "array-elements-of-3-bytes.d5813cap"
    with open(os.path.join(a.work, f), "wb") as out:
        out.write(MAGIC + header() + call(
            ordinal=11, arguments=b"\x02\x01" + b"\0" * 4 + HOST,
            tail=struct.pack("<I", 1) + bytes([1, 1]) + struct.pack("<III", 0, 17, 3) + b"\0" * 51
            + bytes([1]) + struct.pack("<I", 0)))
    check("array elements of 3 bytes: capture dump", run(a.d5813, "capture", "dump", f), 0,
          out_re=r"\n000001 t1 Call _d2_distrange@8\(0, array:i32\[17\]\)\n")
    check("array elements of 3 bytes: replay", run(a.conform, "--replay", f, a.library), 3,
          one_line="d5813-conform: cannot replay %s: call 1 records scales with elements of 3 "
          "bytes, its row's are 4" % re.escape(f))
    # The session's end shown; a missing next segment said once, after the
    # calls, by every reader (the replay's status is that of the calls read).
    check("session end: capture dump", run(a.d5813, "capture", "dump", "session-end.d5813cap"),
          0, out_re=r"\n       End of the session: 1 calls\n$")
    missing = (r"segment 2, missing-next\.2\.d5813cap, cannot be opened: No such file or "
               r"directory\n")
    for command in (["capture", "dump"], ["capture", "stats"]):
        check("missing next segment: " + " ".join(command),
              run(a.d5813, *command, "missing-next.d5813cap"), 0,
              out_re=r"\nthe capture ends here: " + missing + "$")
    check("missing next segment: replay",
          run(a.conform, "--replay", "missing-next.d5813cap", a.library), 0,
          out_re=r"\nnote: the capture ends early: " + missing)
    # Two-file chains: one that reads as one capture, and segments that
    # cannot follow their first file (said once, the first file read whole).
    chains = {
        "pair": (header() + call(sequence=2) + end(2), None),
        "other-session": (header(process=2) + call(sequence=2),
                          "its header is not of the same session"),
        "gap": (header() + call(sequence=5), "its calls begin at call 5, not 2"),
    }
    for name, (second, problem) in chains.items():
        with open(os.path.join(a.work, name + ".d5813cap"), "wb") as out:
            out.write(MAGIC + header() + call() + next_segment(b"%s.2.d5813cap" % name.encode()))
        with open(os.path.join(a.work, name + ".2.d5813cap"), "wb") as out:
            out.write(MAGIC + second)
        f = name + ".d5813cap"
        if problem is None:
            check(name + ": capture dump", run(a.d5813, "capture", "dump", f), 0,
                  out_re=r"\n       Segment 2: pair\.2\.d5813cap\n000002 t1 Call _d_ini_commem@0\(\)\n")
            check(name + ": capture stats", run(a.d5813, "capture", "stats", f), 0,
                  out_re=r"^capture pair\.d5813cap: 2 calls, \d+ bytes in 2 segments\n")
        else:
            line = r"\nthe capture ends here: segment 2, %s\.2\.d5813cap, %s\n$" % (name, problem)
            check(name + ": capture dump", run(a.d5813, "capture", "dump", f), 0, out_re=line)
            check(name + ": capture stats", run(a.d5813, "capture", "stats", f), 0,
                  out_re=r"(?s)^capture %s\.d5813cap: 1 calls, .*%s" % (name, line))
    # An end frame whose count is not the session's last call.
    with open(os.path.join(a.work, "end-miscounted.d5813cap"), "wb") as out:
        out.write(MAGIC + header() + call() + end(5))
    check("end frame of another count: capture dump",
          run(a.d5813, "capture", "dump", "end-miscounted.d5813cap"), 0,
          out_re=r"\ntorn tail at byte \d+: 17 bytes skipped \(a damaged frame: an end frame of 5 "
          r"calls after call 1\)\n")
    # A file name that is not UTF-8 (POSIX only: Windows names are UTF-16)
    # in the JSON documents, escaped as the header's texts are.
    if not emulator:
        shutil.copy(os.path.join(a.work, "header-not-utf8.d5813cap"),
                    os.path.join(a.work.encode(), b"\xff.d5813cap"))
        for command in (["capture", "dump"], ["capture", "stats"]):
            r = subprocess.run([a.d5813] + command + [b"\xff.d5813cap", "--json"], cwd=a.work,
                               capture_output=True)
            try:
                if r.returncode != 0 or json.loads(r.stdout)["file"] != "\\xff.d5813cap":
                    raise ValueError("status %d" % r.returncode)
            except ValueError as e:
                failures.append("%s of a file name not UTF-8: %s\n%s" % (
                    " ".join(command), e, (r.stdout + r.stderr).decode("utf-8", "replace")))
    # The readers' one line when the file is a directory, for the record
    # diff's second file too.
    check("record diff of a directory",
          run(a.d5813, "record", "diff", "record-image-run-0.d5813cap", "a-directory.d5813cap"), 2,
          one_line="d5813: record diff: a-directory.d5813cap: a directory, not a file")
    if failures:
        print("\n\n".join(failures))
        print("%d failures" % len(failures))
        return 1
    print("%d crafted files through every reader" % len(cases))
    return 0


if __name__ == "__main__":
    sys.exit(main())
