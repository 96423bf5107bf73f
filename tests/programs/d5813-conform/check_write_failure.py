#!/usr/bin/env python3
"""Output d5813-conform cannot write ends it with status 74 and one line.

  check_write_failure.py --dir DIR --library LIB --other MUTANT
                         --capture CAPTURE --diverging CAPTURE2 -- COMMAND...

COMMAND runs d5813-conform (the emulator first when cross-compiling). LIB
conforms, MUTANT diverges from it, CAPTURE replays against LIB and
CAPTURE2 diverges at a call against MUTANT. Standard
output goes to a full device (/dev/full) in every mode; each report file
(--json, --junit, --reproducer) is once a file that cannot be made, found
before the run starts, and once the full device, found when it is written.
Never the status of a library that does or does not conform.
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--library", required=True)
    parser.add_argument("--other", required=True)
    parser.add_argument("--capture", required=True)
    parser.add_argument("--diverging", required=True)
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()

    shutil.rmtree(args.dir, ignore_errors=True)
    os.makedirs(args.dir)
    # A path whose directory does not exist, and one on the full device.
    missing = os.path.join(args.dir, "no-such-directory", "report")
    full = os.path.join(args.dir, "full")
    os.symlink("/dev/full", full)

    catalogue = [args.library, "--family", "spectral"]
    differential = [args.library, "--against", args.other, "--calls", "20000"]
    replay = ["--replay", args.capture, args.library]
    diverging = ["--replay", args.diverging, args.other]
    # (arguments, stdout to the full device, what stdout holds otherwise)
    runs = [
        (catalogue, True, None),
        (["--version"], True, None),
        (["--list"], True, None),
        (["--help"], True, None),
        (differential, True, None),
        (replay, True, None),
    ]
    for mode, options, done in [(catalogue, ["--json", "--junit"], "result: conforms\n"),
                                (differential, ["--reproducer"], "minimal sequence"),
                                (replay, ["--json", "--junit"], "every call agrees"),
                                (diverging, ["--reproducer"], "agreed before it")]:
        for option in options:
            # Before the run: nothing of it is printed.
            runs.append((mode + [option, missing], False, ""))
            # After it: the result is printed, and the status is still 74.
            runs.append((mode + [option, full], False, done))

    failures = []
    with open("/dev/full", "wb") as device:
        for arguments, to_full, stdout in runs:
            rc, out, lines = program_run.run(args.command + arguments,
                                             device if to_full else subprocess.PIPE)
            shown = "d5813-conform " + " ".join(arguments)
            # The start, then the reason.
            start = "d5813-conform: cannot write " + ("to stdout: " if to_full else "")
            program_run.expect(failures, shown, rc, lines, STATUS_WRITE_FAILED,
                               "^" + re.escape(start) + ".")
            if stdout is not None:
                if (stdout == "" and out) or (stdout and stdout not in out):
                    failures.append(f"{shown}: stdout {out[-300:]!r}; expected "
                                    f"{'nothing' if not stdout else repr(stdout)}")
    for f in failures:
        print(f)
    if not failures:
        print(f"{len(runs)} runs with output that cannot be written: status 74 and one line")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
