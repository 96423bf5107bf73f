#!/usr/bin/env python3
"""d5813 under a directory whose name is outside every ANSI code page.

  check_unicode_paths.py --library LIB --as NAME --dir DIR
                         --committed SVG... [--conform D5813_CONFORM] -- COMMAND...

COMMAND runs d5813 (the emulator first when cross-compiling). The program
and LIB (as NAME) are copied into DIR/Größe-測定, where the program must load
that library and print its path whole (--version, text and JSON), and
`demo --svg` into a directory of such a name must write the committed
graphs there. With --conform, the conformance runner copied there checks
that library by its path.
"""
import argparse
import filecmp
import json
import os
import re
import shutil
import subprocess
import sys

NAME = "Größe-測定"


def local_path(shown):
    """A path the program printed, as this machine names it: wine shows the
    root of the Unix file system as drive Z:."""
    if re.match(r"^[Zz]:\\", shown):
        return shown[2:].replace("\\", "/")
    return shown


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--library", required=True)
    parser.add_argument("--as", dest="name", required=True)
    parser.add_argument("--dir", required=True)
    parser.add_argument("--committed", action="append", required=True)
    parser.add_argument("--conform")
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()

    root = os.path.realpath(args.dir)
    place = os.path.join(root, NAME)
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(place)
    program = os.path.join(place, os.path.basename(args.command[-1]))
    shutil.copy(args.command[-1], program)
    library = os.path.join(place, args.name)
    shutil.copy(args.library, library)
    command = args.command[:-1] + [program]
    env = dict(os.environ)
    if not args.name.lower().endswith(".dll"):
        env["LD_LIBRARY_PATH"] = place

    failures = []

    def run(arguments):
        done = subprocess.run(command + arguments, capture_output=True, env=env)
        return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8")

    rc, out, err = run(["--version"])
    shown = re.search(r"^library [^\n]*?, (.*)$", out, re.M)
    if rc != 0 or not shown or local_path(shown.group(1)) != library:
        failures.append(f"--version: status {rc}, not the path {library}:\n{out}{err}")
    rc, out, err = run(["--version", "--json"])
    path = json.loads(out).get("library", {}).get("path") if rc == 0 else None
    if local_path(path or "") != library:
        failures.append(f"--version --json: status {rc}, library path {path!r}, not {library}")
    rc, out, err = run(["exports", "--json"])
    path = json.loads(out).get("library_path") if rc == 0 else None
    if local_path(path or "") != library:
        failures.append(f"exports --json: status {rc}, library path {path!r}, not {library}")

    graphs = os.path.join(place, "Graphen-測定")
    rc, out, err = run(["demo", "--svg", graphs])
    if rc != 0:
        failures.append(f"demo --svg {graphs}: status {rc}: {err}")
    for committed in args.committed:
        written = os.path.join(graphs, os.path.basename(committed))
        if not os.path.exists(written):
            failures.append(f"demo --svg did not write {written}")
        elif not filecmp.cmp(written, committed, shallow=False):
            failures.append(f"{written} differs from {committed}")

    if args.conform:
        runner = os.path.join(place, os.path.basename(args.conform))
        shutil.copy(args.conform, runner)
        done = subprocess.run(args.command[:-1] + [runner, library, "--family", "frame"],
                              capture_output=True, env=env)
        out = done.stdout.decode("utf-8")
        first = out.splitlines()[0] if out else ""
        if done.returncode != 0 or local_path(first.partition(": ")[2]) != library:
            failures.append(f"d5813-conform {library}: status {done.returncode}:\n{out}"
                            + done.stderr.decode("utf-8", "replace"))

    for f in failures:
        print(f)
    if not failures:
        print(f"d5813 in {place}: the library's path and the graphs' directory whole")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
