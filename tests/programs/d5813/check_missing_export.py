#!/usr/bin/env python3
"""Runs d5813 against a copy of the library whose d5813_version export has
been renamed, as an older library without it would be, and checks that
`--version` and `exports` both end with exit status 1 and say why.

  check_missing_export.py --library FILE --as NAME --dir DIR -- COMMAND...

FILE is the built library, copied into DIR as NAME (the name the program
loads it by); COMMAND runs the program. On Windows the program is copied
beside the library, which it then loads first; elsewhere LD_LIBRARY_PATH
points at DIR, ahead of the program's run path.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--library", required=True)
    parser.add_argument("--as", dest="name", required=True)
    parser.add_argument("--dir", required=True)
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()

    shutil.rmtree(args.dir, ignore_errors=True)
    os.makedirs(args.dir)
    data = open(args.library, "rb").read()
    windows = args.name.lower().endswith(".dll")
    # Same length, so every offset stays; on Windows the export name table
    # keeps its order, as the changed letter follows the shared "_d5813_"
    # (or "d5813_" in the x64 DLL, whose names are plain).
    plain = (b"\0d5813_version\0", b"\0d5813_versioX\0")
    old, new = (b"_d5813_version@0\0", b"_d5813_versioX@0\0") if windows else plain
    if windows and old not in data:
        old, new = plain
    if old not in data:
        sys.exit(f"{args.library}: no {old!r} to rename")
    open(os.path.join(args.dir, args.name), "wb").write(data.replace(old, new))

    command = list(args.command)
    env = dict(os.environ)
    if windows:
        program = os.path.join(args.dir, os.path.basename(command[-1]))
        shutil.copy(command[-1], program)
        command[-1] = program
    else:
        env["LD_LIBRARY_PATH"] = args.dir

    failures = []
    expected = {
        "--version": r"^d5813: version: the version export _?d5813_version(@0)? [(]ordinal 83[)] "
                     r"does not resolve in " + re.escape(args.name) + ", so its version is unknown$",
        "exports": r"^d5813: exports: 1 of \d+ exports do not resolve in " + re.escape(args.name) +
                   r", all of them additions from ordinal 80 [(]a library from before them[)]: "
                   r"_?d5813_version(@0)?$",
    }
    for argument, line in expected.items():
        run = subprocess.run(command + [argument], capture_output=True, text=True, env=env)
        ours = [l for l in run.stderr.splitlines() if l and not l.startswith("wine: ")]
        if run.returncode != 1:
            failures.append(f"{argument}: exit status {run.returncode}, expected 1")
        if len(ours) != 1 or not re.match(line, ours[0]):
            failures.append(f"{argument}: stderr {ours}, expected one line matching {line}")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
