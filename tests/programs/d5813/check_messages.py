#!/usr/bin/env python3
"""d5813's refusals: status 2 and one line that says what was wrong and why.

  check_messages.py --dir DIR --capture CAPTURE -- COMMAND...

COMMAND runs d5813 (the emulator first when cross-compiling); CAPTURE is a
small capture file. DIR gets the fixtures: a raw record file, a plain file
where a directory is asked for. A file or directory that cannot be used is
named once, with the system's reason after it; an option that does not
apply to its input is refused, not ignored; every list of the subcommands
is the help's.
"""
import argparse
import os
import re
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import program_run  # noqa: E402

RECORD_BYTES = 30686


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--capture", required=True)
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()

    shutil.rmtree(args.dir, ignore_errors=True)
    os.makedirs(args.dir)
    raw = os.path.join(args.dir, "raw.bin")
    with open(raw, "wb") as f:
        f.write(bytes(RECORD_BYTES))
    plain = os.path.join(args.dir, "plain")
    with open(plain, "w") as f:
        f.write("not a directory\n")
    missing = os.path.join(args.dir, "missing")
    cap = args.capture
    q = re.escape

    def path_and_reason(prefix, path):
        # The path once, then a reason of its own.
        return "^d5813: " + prefix + q(path) + r"'?: \S.*$"

    # (arguments, status, regex of the one stderr line; None: no line)
    cases = [
        (["wavelength", "--position", "12.5"], 2,
         r"^d5813: position: expected a whole axis position 0\.\.450, got '12\.5'$"),
        (["demo", "--svg", plain], 2, path_and_reason("svg: cannot create the directory '", plain)),
        (["demo", "--svg", os.path.join(plain, "graphs")], 2,
         path_and_reason("svg: cannot create the directory '", os.path.join(plain, "graphs"))),
        (["capture", "dump", missing], 2, path_and_reason("capture dump: ", missing)),
        (["capture", "stats", args.dir], 2, path_and_reason("capture stats: ", args.dir)),
        (["record", "show", missing], 2, path_and_reason("record show: ", missing)),
        (["record", "diff", raw, missing], 2, path_and_reason("record diff: ", missing)),
        # A raw record has no slots and no calls to pick.
        (["record", "show", raw], 0, None),
        (["record", "show", raw, "--slot", "1", "--at", "5"], 2,
         "^d5813: record show: --slot picks from a capture; " + q(raw) + " is a raw record$"),
        (["record", "show", raw, "--at", "5"], 2,
         "^d5813: record show: --at picks from a capture; " + q(raw) + " is a raw record$"),
        (["record", "show", cap, "--slot", "1", "--at", "7"], 0, None),
        (["record", "diff", raw, raw, "--slot", "1"], 2,
         "^d5813: record diff: --slot picks from a capture; " + q(raw) + " is a raw record$"),
        (["record", "diff", cap, raw, "--at-b", "7"], 2,
         "^d5813: record diff: --at-b picks from a capture; " + q(raw) + " is a raw record$"),
        (["record", "diff", raw, cap, "--at", "7", "--at-b", "7"], 2,
         "^d5813: record diff: --at picks from a capture; " + q(raw) + " is a raw record$"),
        # --slot for the capture of the two, --at for B by default.
        (["record", "diff", raw, cap, "--slot", "2", "--at", "7"], 0, None),
    ]

    failures = []

    def run(arguments):
        return program_run.run(args.command + arguments)

    for arguments, status, line in cases:
        rc, _, lines = run(arguments)
        program_run.expect(failures, "d5813 " + " ".join(arguments), rc, lines, status, line)

    # The subcommands the help lists are the ones an unknown word names, and
    # each has a help of its own.
    rc, out, _ = run(["--help"])
    section = out.split("\nSubcommands:\n", 1)[-1].split("\n\n", 1)[0]
    listed = [l.split()[0] for l in section.splitlines() if l.startswith("  ")]
    for word in ["help", "nosuch"]:
        rc, _, lines = run([word])
        m = re.match(r"^d5813: unknown subcommand '" + word + "'; the subcommands are (.*)$",
                     lines[0] if len(lines) == 1 else "")
        named = m.group(1).split(", ") if m else None
        if rc != 2 or named != listed:
            failures.append(f"d5813 {word}: status {rc}, stderr {lines}; expected status 2 and "
                            f"the help's subcommands {listed}")
    for name in listed:
        rc, out, lines = run([name, "--help"])
        if rc != 0 or not out.startswith("Usage:") or lines:
            failures.append(f"d5813 {name} --help: status {rc}, stderr {lines}")
    if "capture" not in listed or "record" not in listed:
        failures.append(f"the help lists {listed}, without capture or record")

    for f in failures:
        print(f)
    if not failures:
        print(f"{len(cases)} refusals and {len(listed)} subcommands as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
