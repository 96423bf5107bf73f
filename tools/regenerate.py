#!/usr/bin/env python3
"""Remakes every committed file that is generated: after a change of the
export table (src/exports.table) or the header, run

    python3 tools/regenerate.py           write them
    python3 tools/regenerate.py --check   exit 1 naming each stale one

GENERATORS is the one list of the committed generators, each run as
`python3 SCRIPT [--check]` from the repository root.
"""

import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent

GENERATORS = [
    "tools/generate/bindings.py",       # bindings/: Pascal, C#, Visual Basic
    "tools/generate/vectors.py",        # behaviour/vectors/
    "fuzz/make_corpus.py",              # fuzz/corpus/
    "tools/generate/docs.py",           # the table of additions, docs/json.md's export count
    "tools/generate/python_table.py",   # python/data5813/_table.py
    "tools/generate/decade_vectors.py", # behaviour/vectors/graph_scale_{decades,edges,halves}.inc
    "tools/generate/top_vectors.py",    # behaviour/vectors/graph_scale_top.inc
    "tools/generate/bench_pow10.py",    # bench/reference/pow10.inc
]


def main(argv):
    check = "--check" in argv
    failed = []
    for script in GENERATORS:
        rc = subprocess.run([sys.executable, str(ROOT / script)] + (["--check"] if check else []),
                            cwd=ROOT).returncode
        if rc:
            failed.append(script)
    for script in failed:
        print(f"regenerate: {script} {'found stale files' if check else 'failed'}", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
