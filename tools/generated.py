"""The one write-or-check main of the committed generators.

A generator builds its files in memory, by their paths from the repository
root (text or bytes), and calls main(): without --check it writes them,
with --check it compares them with the files on disk and names each stale
one with the command that remakes every generated file.
"""

import argparse
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
REGENERATE = "python3 tools/regenerate.py"


def _encode(content):
    return content if isinstance(content, bytes) else content.encode("utf-8")


def stale(files, owned_dirs=()):
    """The paths whose files on disk differ from files, and the files of
    owned_dirs that no generator writes any more."""
    out = []
    for path, content in files.items():
        p = ROOT / path
        if not p.is_file() or p.read_bytes() != _encode(content):
            out.append(path)
    for d in owned_dirs:
        if (ROOT / d).is_dir():
            for p in sorted((ROOT / d).iterdir()):
                rel = p.relative_to(ROOT).as_posix()
                if p.is_file() and rel not in files:
                    out.append(rel)
    return out


def write(files, owned_dirs=()):
    for d in owned_dirs:
        if (ROOT / d).is_dir():
            for p in (ROOT / d).iterdir():
                if p.is_file() and p.relative_to(ROOT).as_posix() not in files:
                    p.unlink()
    for path, content in files.items():
        p = ROOT / path
        data = _encode(content)
        if p.is_file() and p.read_bytes() == data:
            continue
        p.parent.mkdir(parents=True, exist_ok=True)
        p.write_bytes(data)
        print(f"{path}: written")


def main(name, build, argv, owned_dirs=(), description=None):
    """build() returns {path from the root: text or bytes}."""
    ap = argparse.ArgumentParser(prog=name, description=description)
    ap.add_argument("--check", action="store_true",
                    help="compare with the files on disk instead of writing; exit 1 naming each stale one")
    args = ap.parse_args(argv)
    files = build()
    if args.check:
        out = stale(files, owned_dirs)
        for path in out:
            print(f"{name}: {path} is out of date; run {REGENERATE}", file=sys.stderr)
        return 1 if out else 0
    write(files, owned_dirs)
    return 0
