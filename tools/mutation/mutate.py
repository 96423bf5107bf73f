#!/usr/bin/env python3
"""Mutation testing of DATA5813: every single-fault mutant of src/ (see
tools/mutation/mutate_gen.py) built as a shared library and run through d5813-conform,
the behaviour catalogue and the differential mode against the real library.

  tools/mutation/mutate.py list [--sample N --seed S]
  tools/mutation/mutate.py show ID
  tools/mutation/mutate.py run --build DIR [--sanitize-build DIR] [--sample N --seed S]
                      [--jobs 8] [--only ID]... [--target NAME] [--file PATTERN]...
                      [--emulator CMD]
  tools/mutation/mutate.py all --native-build DIR [--sample N --seed S] [--jobs 8]

A mutant is killed when either run exits non-zero (a failure, a crash or a
hang); the catalogue runs with --strict, since the faults this library mends
are part of its behaviour. A mutant both runs pass is built again from the
sanitize build (build/sanitize: ASan and UBSan, stopping at the first report)
and run the same way with that build's d5813-conform and library: an
overrun or an undefined operation that changes no result here is killed by
the sanitizer's report. The library's own build gives the compiler commands
(compile_commands.json) and the link command (link.txt of the Makefile
generator); only the translation units that see the mutated file are compiled
again, everything else links from the build's objects. A mutant whose objects
are the build's own once the debug information is set aside cannot behave
differently and is counted as equivalent without being run.

`run` writes mutation-report.txt and mutation-report.json into the build
directory and exits 1 when a mutant survives that tests/mutants/equivalent.txt
does not list for its target (--target: native, native-i686, windows). `all`
runs every word size the library ships (tools/mutation/mutate_targets.py): the native
build, the 32-bit Linux build, and the DLL's own files in the Windows DLL
under wine.
"""

import argparse
import concurrent.futures
import fnmatch
import json
import os
import random
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import mutate_gen  # noqa: E402
import mutate_targets  # noqa: E402
from export_table import read as read_table  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EQUIVALENT = os.path.join(ROOT, "tests", "mutants", "equivalent.txt")

# --- families ----------------------------------------------------------------


def export_families():
    """Export function name -> family, from the export table."""
    families = {}
    for row in read_table(os.path.join(ROOT, "src", "exports.table"), extra=True):
        families.setdefault(row.function, row.family)
        families.setdefault(row.export, row.family)
        families.setdefault(row.c_name, row.family)
    return families


def context_families(sources, families):
    """Each function or table of the sources -> the families of the exports
    that reach it, by name through the bodies that use it."""
    uses = {}  # context -> names used in it
    for src in sources.values():
        for i, tok in enumerate(src.tokens):
            if tok.kind == "ident":
                name = src.context[i].split("::")[-1]
                uses.setdefault(name, set()).add(tok.text)
        # Exports made by a macro: D5813_FIELD32(name) makes d2_name.
        for m in re.finditer(r"^#define (\w+)\(([^)]*)\)((?:.*\\\n)*.*)", src.text, re.M):
            body = set(re.findall(r"[A-Za-z_]\w*", m.group(3)))
            for call in re.finditer(rf"^{m.group(1)}\((\w+)", src.text, re.M):
                for name in (call.group(1), "d2_" + call.group(1)):
                    if name in families:
                        uses.setdefault(name, set()).update(body)
    reach = {}
    for export, family in families.items():
        if export not in uses:
            continue
        seen, todo = {export}, [export]
        while todo:
            for used in uses.get(todo.pop(), ()):
                if used in uses and used not in seen and (used not in families or used == export):
                    seen.add(used)
                    todo.append(used)
        for name in seen:
            reach.setdefault(name, set()).add(family)
    return reach


def family_of(m, reach, families):
    name = m.context.split("::")[-1]
    if name in families:
        return families[name]
    found = reach.get(name) or reach.get(m.context)
    if not found:
        return "none"
    # A helper of three families or more (slot lookup, field access) is shared.
    return "+".join(sorted(found)) if len(found) <= 2 else "shared"


# --- the set -----------------------------------------------------------------


def mutant_set(args):
    mutants, sources = mutate_gen.all_mutants(ROOT)
    families = export_families()
    reach = context_families(sources, families)
    for m in mutants:
        m.extra["family"] = family_of(m, reach, families)
    if args.file:
        mutants = [m for m in mutants if any(fnmatch.fnmatchcase(m.file, p) for p in args.file)]
    if args.only_from:
        with open(args.only_from, encoding="utf-8") as f:
            args.only += [line.split()[0] for line in f if line.strip()]
    if args.only:
        wanted = set(args.only)
        mutants = [m for m in mutants if m.id in wanted]
    elif args.sample:
        rng = random.Random(args.seed)
        mutants = sorted(rng.sample(mutants, min(args.sample, len(mutants))),
                         key=lambda m: mutants.index(m))
    return mutants


def read_equivalent(path, target):
    """(pattern, reason, tagged) of the entries that hold on target; a
    pattern may use * for a whole file. An entry may name the targets it
    holds on after the id (@native or @native,native-i686: tagged); one that
    names none holds on every target that mutates its file."""
    entries = []
    if not os.path.exists(path):
        return entries
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            pattern, _, reason = line.partition(" ")
            reason = reason.strip()
            tagged = reason.startswith("@")
            if tagged:
                tag, _, reason = reason.partition(" ")
                if target not in tag[1:].split(","):
                    continue
            entries.append((pattern, reason.strip(), tagged))
    return entries


def matches(pattern, mutant_id):
    return pattern == mutant_id or ("*" in pattern and fnmatch.fnmatchcase(mutant_id, pattern))


def equivalent_reason(entries, mutant_id):
    for pattern, reason, _ in entries:
        if matches(pattern, mutant_id):
            return reason
    return None


# --- building ------------------------------------------------------------------


def expand_response_files(argv, directory):
    """The options of @file arguments (MinGW's include directories) in
    place, so that the include directory of src/ can be replaced."""
    out = []
    for a in argv:
        path = os.path.join(directory, a[1:]) if a.startswith("@") else ""
        if path and os.path.exists(path):
            with open(path) as f:
                out += shlex.split(f.read())
        else:
            out.append(a)
    return out


def cache_value(build_dir, name):
    """A variable of the build's CMakeCache.txt, or None."""
    try:
        with open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8") as f:
            for line in f:
                key, sep, value = line.rstrip("\n").partition("=")
                if sep and key.split(":")[0] == name:
                    return value
    except OSError:
        pass
    return None


class Build:
    """The library's build: its compile commands, objects and link command."""

    def __init__(self, build_dir):
        self.dir = os.path.abspath(build_dir)
        target = os.path.join(self.dir, "src", "CMakeFiles", "DATA5813.dir")
        link_txt = os.path.join(target, "link.txt")
        if not os.path.exists(link_txt):
            sys.exit(f"mutate: no {link_txt} (configure with the Makefile generator and build)")
        self.link_dir = os.path.join(self.dir, "src")
        with open(link_txt) as f:
            self.link = []
            for a in shlex.split(f.read().strip().splitlines()[0]):
                # The objects' response file (MinGW): its objects one by one,
                # so that the mutated ones can be replaced.
                rsp = os.path.join(self.link_dir, a[1:]) if a.startswith("@") else ""
                if rsp and not rsp.endswith(".rsp") and os.path.exists(rsp):
                    with open(rsp) as r:
                        self.link += shlex.split(r.read())
                else:
                    self.link.append(a)
        # The DLL: its mutants are DLLs, and its objects are PE objects.
        self.dll = any(a.endswith(".dll") for a in self.link)
        self.suffix = ".dll" if self.dll else ".so"
        self.objcopy = cache_value(self.dir, "CMAKE_OBJCOPY") or "objcopy"
        with open(os.path.join(self.dir, "compile_commands.json")) as f:
            entries = json.load(f)
        self.units = {}  # source relative to ROOT -> (directory, argv, object)
        src_root = os.path.join(ROOT, "src") + os.sep
        for e in entries:
            argv = shlex.split(e["command"]) if "command" in e else e["arguments"]
            if "DATA5813.dir" not in " ".join(argv) or not e["file"].startswith(src_root):
                continue
            argv = expand_response_files(argv, e["directory"])
            obj = argv[argv.index("-o") + 1]
            obj = os.path.normpath(os.path.join(e["directory"], obj))
            self.units[os.path.relpath(e["file"], ROOT)] = (e["directory"], argv, obj)
        if not self.units:
            sys.exit("mutate: compile_commands.json names no source of DATA5813")
        self.includes = self._includes()
        self._stripped = {}
        self._lock = threading.Lock()
        self.extra_flags = []  # added to every mutant's compile command

    def _includes(self):
        """Source -> every file of src/ it reads, from the compiler."""
        out = {}
        for rel, (directory, argv, _) in self.units.items():
            cmd = [a for a in self._without_output(argv) if a != "-c"] + ["-MM", "-MF", "-"]
            deps = subprocess.run(cmd, cwd=directory, capture_output=True, text=True, check=True)
            names = deps.stdout.replace("\\\n", " ").split(":", 1)[1].split()
            out[rel] = {os.path.relpath(os.path.normpath(os.path.join(directory, n)), ROOT)
                        for n in names}
        return out

    @staticmethod
    def _without_output(argv):
        out, skip = [], False
        for a in argv:
            if skip:
                skip = False
                continue
            if a == "-o":
                skip = True
                continue
            if a == "-Werror" or a.startswith("-Werror="):
                continue  # a mutant that warns is still a program
            out.append(a)
        return out

    def units_reading(self, rel):
        return sorted(u for u, files in self.includes.items() if rel in files)

    def compile(self, unit, tree, obj):
        """Compiles one unit of the copy at tree into obj."""
        directory, argv, _ = self.units[unit]
        src_dir = os.path.join(ROOT, "src")
        cmd = []
        for a in self._without_output(argv):
            if a == os.path.join(ROOT, unit):
                a = os.path.join(tree, unit)
            elif a == "-I" + src_dir:
                a = "-I" + os.path.join(tree, "src")
            cmd.append(a)
        cmd += self.extra_flags + ["-o", obj]
        return subprocess.run(cmd, cwd=directory, capture_output=True, text=True)

    def stripped(self, obj):
        # A name of this thread's own: two mutants may strip one of the
        # build's objects at once.
        out = f"{obj}.{os.getpid()}.{threading.get_ident()}.code"
        subprocess.run([self.objcopy, "--strip-debug", obj, out], check=True)
        with open(out, "rb") as f:
            data = f.read()
        os.remove(out)
        return data

    def original_code(self, unit):
        with self._lock:
            if unit not in self._stripped:
                self._stripped[unit] = self.stripped(self.units[unit][2])
            return self._stripped[unit]

    def link_library(self, objects, out, soname):
        """The link command with some objects replaced, into out."""
        cmd = []
        args = iter(self.link)
        for a in args:
            if a == "-o":
                next(args)
                cmd += ["-o", out]
                continue
            if a.startswith("-Wl,-soname,"):
                a = "-Wl,-soname," + soname
            # The DLL's import library and PDB go beside the mutant, not over
            # the build's.
            if a.startswith("-Wl,--out-implib,"):
                a = "-Wl,--out-implib," + out + ".a"
            if a.startswith("-Wl,--pdb="):
                a = "-Wl,--pdb=" + os.path.splitext(out)[0] + ".pdb"
            path = os.path.normpath(os.path.join(self.link_dir, a))
            cmd.append(objects.get(path, a))
        return subprocess.run(cmd, cwd=self.link_dir, capture_output=True, text=True)


# --- one mutant ------------------------------------------------------------------


def run_tool(cmd, timeout):
    try:
        r = subprocess.run(cmd, capture_output=True, text=True, timeout=timeout)
        return r.returncode, r.stdout + r.stderr
    except subprocess.TimeoutExpired as e:
        out = (e.stdout or b"").decode(errors="replace") if isinstance(e.stdout, bytes) else (
            e.stdout or "")
        return "timeout", out


def build_mutant(m, number, build, tree, result, compare=True):
    """Compiles the units that read the mutated file and links the mutant
    library; returns its path, or None with result["status"] set."""
    objects, same = {}, True
    for unit in build.units_reading(m.file):
        obj = os.path.join(tree, unit.replace("/", "_") + ".o")
        r = build.compile(unit, tree, obj)
        if r.returncode != 0:
            result["status"] = "does not compile"
            result["detail"] = r.stderr[-2000:]
            return None
        objects[build.units[unit][2]] = obj
        same = same and compare and build.stripped(obj) == build.original_code(unit)
    if same and compare:
        result["status"] = "same code"
        return None
    lib = os.path.join(tree, f"libmutant_auto_{number}{build.suffix}")
    r = build.link_library(objects, lib, os.path.basename(lib))
    if r.returncode != 0:
        result["status"] = "does not link"
        result["detail"] = r.stderr[-2000:]
        return None
    return lib


def run_both(lib, runner, library, tree, args):
    """The catalogue (--strict) and the differential mode on one mutant
    library: (return code, output) of each."""
    t = str(args.timeout)
    runner = args.emulator + [runner]
    # --strict: where this library mends a fault of the literal behaviour,
    # the mended behaviour is its own and a mutant that loses it is caught.
    cat = run_tool(runner + [lib, "--strict", "--timeout", t], args.timeout * 20)
    diff = run_tool(runner + [library, "--against", lib, "--calls", str(args.calls), "--seed",
                     str(args.diff_seed), "--timeout", t, "--reproducer",
                     os.path.join(tree, "repro.c")], args.timeout * 20)
    return cat, diff


# A report of AddressSanitizer or UndefinedBehaviorSanitizer.
SANITIZER_REPORT = re.compile(r"ERROR: AddressSanitizer|runtime error: |ERROR: LeakSanitizer")


def evaluate(m, number, build, args, work):
    """Builds and runs one mutant; returns its result record."""
    result = {"id": m.id, "file": m.file, "line": m.line, "column": m.col, "operator": m.op,
              "context": m.context, "family": m.extra["family"], "diff": m.diff}
    if not build.units_reading(m.file):
        result["status"] = "not built"
        return result
    tree = os.path.join(work, f"m{number}")
    shutil.copytree(os.path.join(ROOT, "src"), os.path.join(tree, "src"))
    try:
        with open(os.path.join(tree, m.file), "w", encoding="utf-8") as f:
            f.write(mutate_gen.apply(ROOT, m))
        lib = build_mutant(m, number, build, tree, result)
        if lib is None:
            return result
        (rc_cat, out_cat), (rc_diff, out_diff) = run_both(lib, args.runner, args.library, tree,
                                                          args)
        killed_by = [name for name, rc in (("catalogue", rc_cat), ("differential", rc_diff))
                     if rc != 0]
        result["catalogue"] = rc_cat
        result["differential"] = rc_diff
        output = {"catalogue": out_cat[-3000:], "differential": out_diff[-3000:]}
        if not killed_by and args.sanitized:
            killed_by, output = sanitized_stage(m, number, args, tree, result)
        result["killed_by"] = killed_by
        result["status"] = "killed" if killed_by else "survived"
        if killed_by and args.keep_output:
            result["output"] = output
        return result
    finally:
        shutil.rmtree(tree, ignore_errors=True)


def sanitized_stage(m, number, args, tree, result):
    """The same runs on the mutant built from the sanitize build; a
    sanitizer's report kills it. Returns (killed_by, output)."""
    san = args.sanitized
    record = {}
    lib = build_mutant(m, f"{number}_sanitized", san.build, tree, record, compare=False)
    if lib is None:
        # The plain build compiled it, so this is the sanitize build's fault.
        result["sanitize"] = record
        return [], {}
    (rc_cat, out_cat), (rc_diff, out_diff) = run_both(lib, san.runner, san.library, tree, args)
    result["sanitize"] = {"catalogue": rc_cat, "differential": rc_diff}
    killed_by = [name for name, rc, out in (("sanitized catalogue", rc_cat, out_cat),
                                            ("sanitized differential", rc_diff, out_diff))
                 if rc != 0 and SANITIZER_REPORT.search(out)]
    if not killed_by and (rc_cat != 0 or rc_diff != 0):
        # A failure without a report: kept in the record, but no kill, since
        # the sanitize build is unoptimised and slower under the timeouts.
        result["sanitize"]["output"] = (out_cat + out_diff)[-3000:]
    return killed_by, {"sanitized catalogue": out_cat[-3000:],
                       "sanitized differential": out_diff[-3000:]}


class Sanitized:
    """The sanitize build: its compile and link commands, its d5813-conform
    and its library. A sanitized mutant loads only into a sanitized runner."""

    def __init__(self, build_dir, jobs):
        self.dir = os.path.abspath(build_dir)
        preset = os.path.basename(self.dir)
        if preset in ("sanitize", "sanitize-i686") and self.dir == os.path.join(
                ROOT, "build", preset):
            # The preset's own tree: configured (with the compiler commands)
            # and brought up to date here, so the run needs no other step.
            subprocess.run(["cmake", "--preset", preset, "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"],
                           cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", self.dir, "--target", "DATA5813", "d5813-conform",
                        "-j", str(jobs)], check=True, stdout=subprocess.DEVNULL)
        self.build = Build(self.dir)
        # GCC leaves an out-of-range real to integer conversion out of
        # -fsanitize=undefined; the library has none, a mutant may.
        self.build.extra_flags = ["-fsanitize=float-cast-overflow"]
        self.runner = os.path.join(self.dir, "bin", "d5813-conform")
        self.library = os.path.join(self.dir, "src", "libDATA5813.so")


# --- report ------------------------------------------------------------------------


def summarise(results, entries):
    for r in results:
        if r["status"] == "survived":
            reason = equivalent_reason(entries, r["id"])
            if reason and not reason.startswith("open:"):
                r["status"] = "equivalent"
                r["reason"] = reason
            elif reason:
                # A survivor marked as a known fault is still a survivor:
                # the list holds equivalents only.
                r["reason"] = reason
        elif r["status"] == "killed" and equivalent_reason(entries, r["id"]):
            r["listed_but_killed"] = True
        elif r["status"] == "not built":
            r["reason"] = equivalent_reason(entries, r["id"]) or ""
    families = {}
    for r in results:
        f = families.setdefault(r["family"], {"mutants": 0, "killed": 0, "survived": 0,
                                              "equivalent": 0, "same code": 0,
                                              "not built": 0,
                                              "does not compile": 0, "does not link": 0})
        f["mutants"] += 1
        f[r["status"]] += 1
    for f in families.values():
        scored = f["killed"] + f["survived"]
        f["score"] = round(f["killed"] / scored, 4) if scored else None
    return families


def write_report(results, families, args, seconds, stale):
    total = {k: sum(f[k] for f in families.values()) for k in next(iter(families.values()))
             if k != "score"} if families else {}
    scored = total.get("killed", 0) + total.get("survived", 0)
    total["score"] = round(total["killed"] / scored, 4) if scored else None
    doc = {
        "target": args.target,
        "set": "sample" if args.sample else ("chosen" if args.only else "all"),
        "sample": args.sample, "seed": args.seed,
        "differential": {"calls": args.calls, "seed": args.diff_seed},
        "seconds": round(seconds, 1), "jobs": args.jobs,
        "families": families, "total": total,
        "stale_equivalents": stale,
        "mutants": results,
    }
    base = os.path.join(args.build, args.report)
    with open(base + ".json", "w", encoding="utf-8") as f:
        json.dump(doc, f, indent=1)
        f.write("\n")
    cols = ["mutants", "killed", "survived", "equivalent", "same code", "not built",
            "does not compile"]
    names = ["mutants", "killed", "survived", "equivalent", "same code", "not built",
             "no compile"]
    lines = [f"mutation testing of {args.library} (target {args.target})",
             f"{len(results)} mutants ({doc['set']}"
             + (f", {args.sample} drawn with seed {args.seed}" if args.sample else "")
             + f"), differential {args.calls} calls seed {args.diff_seed}, "
             f"{seconds:.0f} s on {args.jobs} jobs", ""]
    head = f"{'family':20}" + "".join(f"{c:>11}" for c in names) + f"{'score':>8}"
    lines.append(head)

    def row(name, f):
        score = "-" if f["score"] is None else f"{100 * f['score']:.1f}%"
        return f"{name:20}" + "".join(f"{f[c]:>11}" for c in cols) + f"{score:>8}"
    for name in sorted(families):
        lines.append(row(name, families[name]))
    lines.append(row("total", total))
    lines += ["", "score: killed / (killed + survived); 'same code' compiles to the build's",
              "own objects; 'equivalent' survivors are listed in tests/mutants/equivalent.txt.",
              "A mutant the plain runs pass is run again sanitized"
              + (f" ({args.sanitized.dir})" if args.sanitized else " (not this run)") + ".", ""]
    survivors = [r for r in results if r["status"] == "survived"]
    lines.append(f"survivors not listed as equivalent: {len(survivors)}")
    for r in survivors:
        lines += [f"  {r['id']}  [{r['family']}: {r['context']}]", indent(r["diff"])]
    listed = [r for r in results if r["status"] == "equivalent"]
    lines += ["", f"equivalent (listed): {len(listed)}"]
    for r in listed:
        lines.append(f"  {r['id']}  {r['reason']}")
    killed_listed = [r for r in results if r.get("listed_but_killed")]
    if killed_listed:
        lines += ["", "listed as equivalent but killed (remove from the list):"]
        lines += [f"  {r['id']}" for r in killed_listed]
    if stale:
        lines += ["", f"equivalent entries for {args.target} that match no mutant built there "
                  "(stale):"]
        lines += [f"  {s}" for s in stale]
    broken = [r for r in results if r["status"] in ("does not compile", "does not link")]
    lines += ["", f"mutants that do not build (not counted): {len(broken)}"]
    lines += [f"  {r['id']}" for r in broken]
    text = "\n".join(lines) + "\n"
    with open(base + ".txt", "w", encoding="utf-8") as f:
        f.write(text)
    return text, survivors


def indent(diff):
    return "\n".join("      " + line for line in diff.rstrip("\n").splitlines())


# --- commands ----------------------------------------------------------------------


def cmd_list(args):
    for m in mutant_set(args):
        print(f"{m.id}  [{m.extra['family']}: {m.context}]")


def cmd_show(args):
    mutants, _ = mutate_gen.all_mutants(ROOT)
    for m in mutants:
        if m.id in args.ids:
            print(m.id)
            print(m.diff)


def cmd_run(args):
    args.build = os.path.abspath(args.build)
    args.library = os.path.abspath(args.library or os.path.join(args.build, "src",
                                                                "libDATA5813.so"))
    args.runner = os.path.abspath(args.runner or os.path.join(args.build, "bin", "d5813-conform"))
    args.emulator = shlex.split(args.emulator or "")
    build = Build(args.build)
    args.sanitized = Sanitized(args.sanitize_build, args.jobs) if args.sanitize_build else None
    mutants = mutant_set(args)
    entries = read_equivalent(args.equivalent, args.target)
    # Stale: an entry for this target that names no mutant this build
    # compiles. An entry that names no target concerns this one only where
    # it mutates the entry's file (the files it does not read, and those
    # --file leaves out, are other targets' business).
    built = [m for m in mutate_gen.all_mutants(ROOT)[0] if build.units_reading(m.file) and (
        not args.file or any(fnmatch.fnmatchcase(m.file, p) for p in args.file))]
    files = {m.file for m in built}
    stale = [p for p, _, tagged in entries
             if (tagged or any(fnmatch.fnmatchcase(f, p.split(":")[0]) for f in files))
             and not any(matches(p, m.id) for m in built)]
    work = tempfile.mkdtemp(prefix="mutants.", dir=args.build)
    started = time.monotonic()
    try:
        # The pipeline itself on the unchanged sources: the same code, and a
        # library that both runs pass.
        probe = mutate_gen.Mutant(args.probe_file, 0, 0, "none", 0, 0, "", "", "unchanged")
        probe.extra["family"] = "frame"
        check = evaluate(probe, "unchanged", build, args, work)
        if check["status"] != "same code":
            sys.exit(f"mutate: the unchanged sources do not rebuild to the same code ({check})")
        if args.sanitized:
            # ... and the sanitized pipeline passes them.
            tree = os.path.join(work, "unchanged")
            shutil.copytree(os.path.join(ROOT, "src"), os.path.join(tree, "src"))
            check = {}
            killed_by, output = sanitized_stage(probe, "unchanged", args, tree, check)
            if killed_by or check["sanitize"].get("catalogue") != 0 or check["sanitize"].get(
                    "differential") != 0:
                sys.exit(f"mutate: the unchanged sources fail the sanitized runs ({check}, "
                         f"{output})")
        results = [None] * len(mutants)
        done = 0
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            futures = {pool.submit(evaluate, m, n, build, args, work): n
                       for n, m in enumerate(mutants)}
            for fut in concurrent.futures.as_completed(futures):
                results[futures[fut]] = fut.result()
                done += 1
                if not args.quiet and (done % 100 == 0 or done == len(mutants)):
                    print(f"mutate: {done}/{len(mutants)} in {time.monotonic() - started:.0f} s",
                          flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    seconds = time.monotonic() - started
    families = summarise(results, entries)
    text, survivors = write_report(results, families, args, seconds, stale)
    print(text)
    return 1 if survivors else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    for name in ("list", "run"):
        p = sub.add_parser(name)
        p.add_argument("--sample", type=int, default=0, help="a seeded sample of N mutants")
        p.add_argument("--seed", type=int, default=1, help="seed of the sample")
        p.add_argument("--only", action="append", default=[], metavar="ID")
        p.add_argument("--only-from", metavar="FILE", help="ids to run, one a line")
        p.add_argument("--file", action="append", default=[], metavar="PATTERN",
                       help="only the mutants of the files matching PATTERN")
    show = sub.add_parser("show")
    show.add_argument("ids", nargs="+")
    run = sub.choices["run"]
    run.add_argument("--build", required=True, help="the library's build directory")
    run.add_argument("--library", help="the real library (default: the build's)")
    run.add_argument("--runner", help="d5813-conform (default: the build's)")
    run.add_argument("--sanitize-build", metavar="DIR",
                     help="the sanitize build the plain runs' survivors are built with "
                     "(build/sanitize is configured and built as needed)")
    run.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1))
    run.add_argument("--calls", type=int, default=100000, help="differential calls per mutant")
    run.add_argument("--diff-seed", type=int, default=1, help="seed of the differential run")
    run.add_argument("--timeout", type=int, default=5, help="d5813-conform --timeout")
    run.add_argument("--equivalent", default=EQUIVALENT)
    run.add_argument("--report", default="mutation-report", help="report file name, no suffix")
    run.add_argument("--keep-output", action="store_true", help="keep the runs' output of kills")
    run.add_argument("--quiet", action="store_true")
    run.add_argument("--target", default="native",
                     help="the target whose entries of the reviewed list hold (native, "
                     "native-i686, windows)")
    run.add_argument("--emulator", help="command the runner runs under (wine for the DLL)")
    run.add_argument("--probe-file", default="src/memory/slots.h",
                     help="a file the build reads, rebuilt unchanged to check the pipeline")
    mutate_targets.add_parser(sub)
    args = parser.parse_args()
    if args.command == "list":
        return cmd_list(args)
    if args.command == "show":
        return cmd_show(args)
    if args.command == "all":
        return mutate_targets.cmd_all(args)
    return cmd_run(args)


if __name__ == "__main__":
    sys.exit(main() or 0)
