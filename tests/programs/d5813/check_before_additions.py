#!/usr/bin/env python3
"""Runs d5813 against a DATA5813 library from before this library's additions
(only the exports of ordinals 1 to 79) and checks that the program starts,
that every command that needs none of the additions prints exactly what it
prints against the real library, and that `exports` and `--version` end with
exit status 1 and one line naming what is missing.

  check_before_additions.py --dir DIR --as NAME --missing NAME[,NAME...]
      --demo FILE --demo-json FILE -- COMMAND...

DIR holds the older library under NAME, the name the program loads it by;
--missing lists the names a lookup in it misses, as the program looks them up;
--demo and --demo-json are the committed demo reports; COMMAND runs the
program. On Windows the program is copied beside the older library, which it
then loads first; elsewhere LD_LIBRARY_PATH points at DIR, ahead of the
program's run path. LD_BIND_NOW makes the dynamic linker bind every import at
start, so a direct reference to a missing export fails the run at once.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys

# Commands that need none of the additions: the demo, and the calculators
# with the inputs of the README.
CALCULATORS = [
    ["distance", "100000", "1.4682", "km"],
    ["distance", "1573948", "1.467", "kft", "--json"],
    ["scales", "1000000"],
    ["scales", "40000001"],
    ["sampling", "1000000", "10000", "600"],
    ["sampling", "100000", "25000", "1", "--json"],
    ["graph-scale", "9.7", "4.9"],
    ["wavelength", "--position", "312", "--nm", "1550"],
    ["--help"],
]


def ours(stderr):
    """stderr without what a fresh wine prefix says about itself."""
    return [l for l in stderr.splitlines() if l and not l.startswith("wine: ")]


def local_path(shown):
    """A path the program printed, as this machine names it: wine shows the
    root of the Unix file system as drive Z:."""
    if re.match(r"^[Zz]:\\", shown):
        return shown[2:].replace("\\", "/")
    return shown


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--as", dest="name", required=True)
    parser.add_argument("--missing", required=True)
    parser.add_argument("--demo", required=True)
    parser.add_argument("--demo-json", required=True)
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()
    missing = args.missing.split(",")

    library = os.path.join(args.dir, args.name)
    if not os.path.exists(library):
        sys.exit(f"{library}: the older library was not built")
    real = list(args.command)
    older = list(args.command)
    env = dict(os.environ, LD_BIND_NOW="1")
    older_env = dict(env)
    if args.name.lower().endswith(".dll"):
        program = os.path.join(args.dir, os.path.basename(older[-1]))
        shutil.copy(older[-1], program)
        older[-1] = program
    else:
        older_env["LD_LIBRARY_PATH"] = args.dir

    failures = []

    def run(arguments, against_older=True):
        command = (older if against_older else real) + arguments
        done = subprocess.run(command, capture_output=True, text=True,
                              env=older_env if against_older else env)
        return done.returncode, done.stdout, ours(done.stderr)

    def fail(arguments, what):
        failures.append(f"d5813 {' '.join(arguments)}: {what}")

    # The demo, byte for byte as committed, with nothing on stderr.
    for arguments, expected_file in ((["demo"], args.demo), (["demo", "--json"], args.demo_json)):
        with open(expected_file, encoding="utf-8", newline="") as f:
            expected = f.read()
        rc, out, err = run(arguments)
        if rc != 0 or err:
            fail(arguments, f"exit status {rc}, stderr {err}; expected 0 and nothing")
        if out != expected:
            fail(arguments, "stdout differs from " + os.path.basename(expected_file))

    # The calculators as against the real library, refusals included.
    for arguments in CALCULATORS:
        got, want = run(arguments), run(arguments, against_older=False)
        if got != want:
            fail(arguments, f"got {got}, against the real library {want}")

    # exports: every original resolves, exactly the missing ones do not, and
    # one line names them.
    rc, out, err = run(["exports"])
    if rc != 1:
        fail(["exports"], f"exit status {rc}, expected 1")
    rows = re.findall(r"^ *(\d+) +(\S+) +(\S+) +\d+ +(yes|NO)$", out, re.M)
    if len(rows) < 80:
        fail(["exports"], f"{len(rows)} rows in the table")
    unresolved = [r for r in rows if r[3] == "NO"]
    if any(int(r[0]) < 80 for r in unresolved):
        fail(["exports"], f"an original export does not resolve: {unresolved}")
    if len(unresolved) != len(missing):
        fail(["exports"], f"{len(unresolved)} rows say NO, expected {len(missing)}")
    line = (f"d5813: exports: {len(missing)} of {len(rows)} exports do not resolve in {args.name}, "
            f"all of them additions from ordinal 80 (a library from before them): "
            + ", ".join(missing))
    if err != [line]:
        fail(["exports"], f"stderr {err}, expected [{line!r}]")
    rc, out, err = run(["exports", "--json"])
    document = json.loads(out) if rc == 1 else {}
    if document.get("resolved") != len(rows) - len(missing):
        fail(["exports", "--json"], f"exit status {rc}, resolved {document.get('resolved')}")

    # --version: the version is unknown, and the line says the export is missing.
    version_name = next((m for m in missing if "d5813_version" in m), None)
    if version_name is None:
        failures.append(f"--missing does not name the version export: {missing}")
    rc, out, err = run(["--version"])
    line = (f"d5813: version: the version export {version_name} (ordinal 83) does not resolve "
            f"in {args.name}, so its version is unknown")
    if rc != 1 or err != [line]:
        fail(["--version"], f"exit status {rc}, stderr {err}; expected 1 and [{line!r}]")
    # The path shown is the older library's, the one this process loaded.
    loaded = os.path.join(os.path.realpath(args.dir), args.name)
    shown = re.search(r"^library unknown, (.*)$", out, re.M)
    if not shown or local_path(shown.group(1)) != loaded:
        fail(["--version"], f"stdout does not say that {loaded}'s version is unknown:\n{out}")
    rc, out, err = run(["--version", "--json"])
    document = json.loads(out) if rc == 1 else {}
    library_fields = document.get("library", {})
    if library_fields.get("number", 0) is not None or \
            local_path(library_fields.get("path") or "") != loaded:
        fail(["--version", "--json"], f"exit status {rc}, library {library_fields}, not {loaded}")

    for f in failures:
        print(f)
    if not failures:
        print(f"d5813 against {args.name} without the additions ({', '.join(missing)}): "
              f"{2 + len(CALCULATORS) + 4} runs as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
