#!/usr/bin/env python3
"""The contributor's path, walked in a scratch copy of the source tree.

A new accessor, d2_ior (the record's `ior` field), is added where
CONTRIBUTING.md says and nowhere else: a row of src/exports.table at the next
free ordinal, its declaration in include/data5813.h, its definition in src/,
a case of the behaviour catalogue; then `python3 tools/regenerate.py`, and
the copy configures, builds and passes its native suite (without this test).

  contributor_path.py --source DIR [--jobs N] [--keep]
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

IGNORED = shutil.ignore_patterns("build", ".git", "__pycache__", "*.pyc")


def edit(path, old, new, count=1):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if old not in text:
        raise SystemExit(f"contributor_path: {path} has no {old!r} to add to")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text.replace(old, new, count))


def add_accessor(tree):
    table = os.path.join(tree, "src", "exports.table")
    with open(table, encoding="ascii") as f:
        ordinals = [int(m.group(1)) for m in re.finditer(r"^(\d+)\s*\|", f.read(), re.M)]
    ordinal = max(ordinals) + 1
    with open(table, encoding="ascii") as f:
        lines = f.read().splitlines(keepends=True)
    last = max(i for i, line in enumerate(lines) if re.match(r"^\d+\s*\|", line))
    lines.insert(last + 1, f"{ordinal} | d2_ior                | = | = | = | accessors | i32 | "
                           "slot:i16:slot value:i32:v32 set:i16:set | ior@26720\n")
    with open(table, "w", encoding="ascii") as f:
        f.writelines(lines)

    edit(os.path.join(tree, "include", "data5813.h"),
         "D5813_API int32_t D5813_CALL d2_mark_ast(d5813_arg16 slot, int32_t value, d5813_arg16 set);\n",
         "D5813_API int32_t D5813_CALL d2_mark_ast(d5813_arg16 slot, int32_t value, d5813_arg16 set);\n"
         "/** `ior` (byte 26720): reads and writes the group index of refraction times 1,000,000.\n"
         " * @param slot trace slot 0..3\n"
         " * @param value the index times 1,000,000, written whole\n"
         " * @param set nonzero writes, zero reads\n"
         " * @return the field; on a write the slot argument. */\n"
         "D5813_API int32_t D5813_CALL d2_ior(d5813_arg16 slot, int32_t value, d5813_arg16 set);\n")

    edit(os.path.join(tree, "src", "params", "record_accessors.cpp"),
         "D5813_FIELD32(mark_ast)\n", "D5813_FIELD32(mark_ast)\nD5813_FIELD32(ior)\n")

    cases = os.path.join(tree, "behaviour", "catalogue", "cases_frame.cpp")
    edit(cases, "void registering_again(Ctx& c) {",
         "void ior_accessor(Ctx& c) {\n"
         "    D5813_NEED(c, d_SetAddr5813);\n"
         "    D5813_NEED(c, d2_ior);\n"
         "    c.api.d_SetAddr5813(2, c.host.record(2), nullptr, nullptr);\n"
         "    c.eq(call(\"d2_ior\", 2, 1468200, 1), c.api.d2_ior(2, 1468200, 1), 2);\n"
         "    c.eq(\"ior of the record\", c.host.get<int32_t>(2, off::ior), 1468200);\n"
         "    c.eq(call(\"d2_ior\", 2, 0, 0), c.api.d2_ior(2, 0, 0), 1468200);\n"
         "}\n\n"
         "void registering_again(Ctx& c) {")
    edit(cases, "void add_frame_cases(std::vector<Case>& cases) {\n",
         "void add_frame_cases(std::vector<Case>& cases) {\n"
         "    cases.push_back({\"frame\", \"d2_ior reads and writes ior\", nullptr, false, ior_accessor});\n")
    return ordinal


def run(command, cwd, what):
    start = time.monotonic()
    p = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    print(f"contributor_path: {what}: exit {p.returncode} in {time.monotonic() - start:.0f} s", flush=True)
    if p.returncode != 0:
        print(p.stdout[-20000:])
        raise SystemExit(f"contributor_path: {what} failed")
    return p.stdout


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--source", required=True)
    ap.add_argument("--jobs", type=int, default=3)
    ap.add_argument("--keep", action="store_true", help="keep the scratch copy")
    args = ap.parse_args(argv)
    scratch = tempfile.mkdtemp(prefix="d5813-path-")
    tree = os.path.join(scratch, "src")
    try:
        shutil.copytree(args.source, tree, ignore=IGNORED, symlinks=True)
        ordinal = add_accessor(tree)
        print(f"contributor_path: d2_ior at ordinal {ordinal}", flush=True)
        run([sys.executable, "tools/regenerate.py"], tree, "python3 tools/regenerate.py")
        run([sys.executable, "tools/regenerate.py", "--check"], tree, "python3 tools/regenerate.py --check")
        build = os.path.join(tree, "build", "native")
        run(["cmake", "--preset", "native", "-DD5813_PATH_TEST=OFF"], tree, "configure")
        run(["cmake", "--build", build, "-j", str(args.jobs)], tree, "build")
        out = run(["ctest", "--test-dir", build, "-j", str(args.jobs), "--output-on-failure"], tree,
                  "the native suite")
        print("".join(line for line in out.splitlines(keepends=True) if "tests passed" in line), end="")
        if "d5813_catalogue" not in out:
            raise SystemExit("contributor_path: the suite of the copy ran no catalogue test")
    finally:
        if args.keep:
            print(f"contributor_path: the copy is in {scratch}")
        else:
            shutil.rmtree(scratch, ignore_errors=True)
    print("contributor_path: the accessor in four places and the regenerate command pass the native suite")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
