#!/usr/bin/env python3
"""Output that cannot be written ends d5813 with status 74 and one line.

  check_write_failure.py --dir DIR -- COMMAND...

COMMAND runs d5813 (the emulator first when cross-compiling). Every kind of
output goes to a full device (/dev/full): stdout of each subcommand, and
an --svg file. An --svg file that cannot be opened at all is bad input
(status 2) instead.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import program_run  # noqa: E402

STATUS_WRITE_FAILED = 74

# A run of each kind of output on stdout: reports, JSON, help texts.
STDOUT_RUNS = [
    ["demo"],
    ["demo", "--json"],
    ["--help"],
    ["distance", "--help"],
    ["--version", "--json"],
    ["exports"],
    ["scales", "1", "--json"],
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()
    failures = []

    def expect(arguments, stdout, status, start):
        rc, _, lines = program_run.run(args.command + arguments, stdout)
        program_run.expect(failures, "d5813 " + " ".join(arguments), rc, lines, status,
                           "^" + re.escape(start))

    with open("/dev/full", "wb") as full:
        for arguments in STDOUT_RUNS:
            expect(arguments, full, STATUS_WRITE_FAILED, "d5813: cannot write to stdout: ")

    # A graph file on the full device: opened, but not written.
    shutil.rmtree(args.dir, ignore_errors=True)
    os.makedirs(args.dir)
    os.symlink("/dev/full", os.path.join(args.dir, "spectral.svg"))
    expect(["demo", "--svg", args.dir], subprocess.DEVNULL, STATUS_WRITE_FAILED,
           "d5813: cannot write '")
    # One that cannot be opened (a directory in its place) is bad input.
    unopenable = os.path.join(args.dir, "unopenable")
    os.makedirs(os.path.join(unopenable, "spectral.svg"))
    expect(["demo", "--svg", unopenable], subprocess.DEVNULL, 2, "d5813: svg: cannot write '")

    for f in failures:
        print(f)
    if not failures:
        print(f"{len(STDOUT_RUNS) + 2} runs with output that cannot be written: status as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
