"""A session captured in segments, against the same session in one file.

The d5813 demo runs through the capture library twice: into one file, and
with D5813_CAPTURE_SEGMENT set small, into several segments. The host prints
the same either way; the first segment's name reads the whole chain (dump,
stats, trim) with the calls and images of the single file; every call is in
exactly one segment, the sequence numbers going on from one to the next;
each segment replays alone, in a directory of its own, against the real
library with no divergence, and so does the whole chain. A bad setting is
said and leaves the capture in one file, as does a segment that cannot be
created, with every call kept.

  python3 segments.py --work DIR --host D5813 --capture LIB --real LIB
                      --d5813 D5813 --conform CONFORM [--emulator PROGRAM|ARGS...]
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys

SEGMENT = 16384


def main():
    p = argparse.ArgumentParser()
    for name in ("work", "host", "capture", "real", "d5813", "conform"):
        p.add_argument("--" + name, required=True)
    p.add_argument("--emulator", default="")
    a = p.parse_args()
    emulator = [e for e in a.emulator.split("|") if e]
    shutil.rmtree(a.work, ignore_errors=True)
    os.makedirs(a.work)
    env = dict(os.environ)
    env.pop("D5813_CAPTURE_SEGMENT", None)
    if a.host.endswith(".exe"):
        # The capture DLL beside the host, the real one beside it under its own name.
        shutil.copy(a.host, a.work)
        shutil.copy(a.capture, a.work)
        shutil.copy(a.real, os.path.join(a.work, "DATA5813.real.dll"))
        host = os.path.join(a.work, os.path.basename(a.host))
    else:
        lib = os.path.join(a.work, "lib")
        os.makedirs(lib)
        shutil.copy(a.capture, os.path.join(lib, "libDATA5813.so.1"))
        shutil.copy(a.real, os.path.join(lib, "libDATA5813.real.so"))
        env["LD_LIBRARY_PATH"] = lib
        host = a.host
    failures = []

    def run(program, *args, cwd=a.work, extra=None, environment=None):
        e = dict(environment if environment is not None else os.environ)
        e.update(extra or {})
        r = subprocess.run(emulator + [program] + list(args), cwd=cwd, capture_output=True, env=e)
        return (r.returncode, r.stdout.decode("utf-8", "replace").replace("\r\n", "\n"),
                r.stderr.decode("utf-8", "replace").replace("\r\n", "\n"))

    def expect(what, got, status, out_re=None):
        rc, out, err = got
        if rc != status or (out_re and not re.search(out_re, out)):
            failures.append("%s: exit status %d (expected %d)%s\n--- stdout:\n%s--- stderr:\n%s"
                            % (what, rc, status, ", stdout not matching %r" % out_re
                               if out_re else "", out, err))
        return out

    def session(name, segment=None):
        extra = {"D5813_CAPTURE": name}
        if segment is not None:
            extra["D5813_CAPTURE_SEGMENT"] = segment
        return run(host, "demo", extra=extra, environment=env)

    def dump(path, cwd=a.work):
        out = expect("capture dump --json " + path,
                     run(a.d5813, "capture", "dump", path, "--json", cwd=cwd), 0)
        try:
            return json.loads(out)
        except ValueError as e:
            failures.append("capture dump --json %s: %s" % (path, e))
            return {"calls": [], "images": [], "segments": [], "session_end": None,
                    "segment_problem": None}

    def relay(path):
        # The relay log without what a run of its own gives (the header, the
        # addresses outside the followed regions) and the segments' lines.
        out = expect("capture dump " + path, run(a.d5813, "capture", "dump", path), 0)
        out = re.sub(r"^[^\n]*\n(  [a-z]+ [^\n]*\n)*", "", out)
        out = re.sub(r"\n       Segment \d+: [^\n]*", "", out)
        return re.sub(r"0x[0-9a-f]+", "0x?", out)

    whole = session("whole.d5813cap")
    segmented = session("seg.d5813cap", str(SEGMENT))
    if whole[0] != 0 or segmented[0] != 0 or whole[1] != segmented[1]:
        failures.append("the host's output differs with segments (status %d, %d)"
                        % (whole[0], segmented[0]))

    # The files: seg.d5813cap, seg.2.d5813cap, ... with no gap.
    names = sorted(n for n in os.listdir(a.work) if n.startswith("seg."))
    count = 1
    while "seg.%d.d5813cap" % (count + 1) in names:
        count += 1
    files = ["seg.d5813cap"] + ["seg.%d.d5813cap" % k for k in range(2, count + 1)]
    if sorted(files) != names or count < 3:
        failures.append("segment files %s, expected seg.d5813cap and 2 or more after it" % names)

    one = dump("whole.d5813cap")
    chain = dump("seg.d5813cap")
    calls = len(one["calls"])
    if relay("whole.d5813cap") != relay("seg.d5813cap") or one["images"] != chain["images"] or \
            [c["sequence"] for c in one["calls"]] != [c["sequence"] for c in chain["calls"]]:
        failures.append("the chain's calls and images are not the single file's")
    if chain["segments"] != files or chain["session_end"] != calls or \
            one["session_end"] != calls or chain["segment_problem"] is not None:
        failures.append("the chain reads %s, session end %s of %d calls, problem %s"
                        % (chain["segments"], chain["session_end"], calls,
                           chain["segment_problem"]))
    expect("capture stats of the chain", run(a.d5813, "capture", "stats", "seg.d5813cap"), 0,
           r"^capture seg\.d5813cap: %d calls, \d+ bytes in %d segments\n" % (calls, count))

    # Each segment alone: its own calls follow the previous segment's.
    sequence = 0
    for k, name in enumerate(files, 1):
        alone = os.path.join(a.work, "alone-%d" % k)
        os.makedirs(alone)
        shutil.copy(os.path.join(a.work, name), alone)
        doc = dump(name, cwd=alone)
        own = [c["sequence"] for c in doc["calls"] if "setup" not in c["flags"]]
        setup = [c for c in doc["calls"] if "setup" in c["flags"]]
        if not own or own != list(range(sequence + 1, sequence + 1 + len(own))):
            failures.append("%s: its calls are %s, after call %d" % (name, own[:3], sequence))
        if k > 1 and not setup:
            failures.append("%s: begins with no setup call" % name)
        sequence = own[-1] if own else sequence
        last = k == len(files)
        problem = doc["segment_problem"] or ""
        if (last and (problem or doc["session_end"] != calls)) or \
                (not last and (not problem.startswith("segment %d, " % (k + 1)) or
                               doc["session_end"] is not None)):
            failures.append("%s alone: problem %r, session end %s"
                            % (name, problem, doc["session_end"]))
        expect(name + " replayed alone", run(a.conform, "--replay", name, a.real, cwd=alone), 0,
               r"\nreplayed %d calls, 0 skipped(, after %d setup calls)?: every call agrees\n"
               % (len(own), len(setup)))
    if sequence != calls:
        failures.append("the segments' calls end at %d of %d" % (sequence, calls))

    # The whole chain, replayed and trimmed by its first file's name.
    expect("the chain replayed", run(a.conform, "--replay", "seg.d5813cap", a.real), 0,
           r"\nreplayed %d calls, 0 skipped: every call agrees\n" % calls)
    expect("the chain trimmed", run(a.d5813, "capture", "trim", "seg.d5813cap", "--calls",
                                    "%d-" % (calls - 5), "-o", "tail.d5813cap"), 0,
           r"^wrote tail\.d5813cap: calls %d-%d \(6 calls after " % (calls - 5, calls))
    expect("the chain's tail replayed", run(a.conform, "--replay", "tail.d5813cap", a.real), 0,
           r"\nreplayed 6 calls, 0 skipped, after \d+ setup calls: every call agrees\n")

    # A setting that is no size: said, and the capture is one file.
    bad = session("bad.d5813cap", "12k")
    note = "D5813_CAPTURE_SEGMENT=12k is not a number of bytes of at least %d; " \
           "the capture is one file" % SEGMENT
    if bad[0] != 0 or os.path.exists(os.path.join(a.work, "bad.2.d5813cap")):
        failures.append("a bad setting: status %d, or a second segment" % bad[0])
    expect("a bad setting, in the capture's notes",
           run(a.d5813, "capture", "dump", "bad.d5813cap"), 0, r"\n +Note " + re.escape(note))

    # A segment that cannot be created (a directory has its name): the
    # capture goes on in the file it writes, every call kept, said once.
    os.makedirs(os.path.join(a.work, "blocked.2.d5813cap"))
    blocked = session("blocked.d5813cap", str(SEGMENT))
    expect("a segment that cannot be created",
           run(a.d5813, "capture", "stats", "blocked.d5813cap"), 0,
           r"^capture blocked\.d5813cap: %d calls, \d+ bytes\n" % calls)
    said = blocked[2].count("cannot create the segment ")
    if os.path.exists(os.path.join(a.work, "blocked.3.d5813cap")) or (not emulator and said != 1):
        failures.append("a segment that cannot be created: said %d times\n%s" % (said, blocked[2]))

    if failures:
        print("\n\n".join(failures))
        print("%d failures" % len(failures))
        return 1
    print("%d calls in %d segments, each replayed alone and together" % (calls, count))
    return 0


sys.exit(main())
