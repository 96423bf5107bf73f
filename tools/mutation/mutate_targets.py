"""Mutation testing at every word size the library ships (tools/mutation/mutate.py all):

  native       the build given (--native-build), sanitized survivors from
               build/sanitize
  native-i686  build/native-i686, the 32-bit Linux build, sanitized survivors
               from build/sanitize-i686
  windows      build/windows, the 32-bit DLL: the mutants of the DLL's own
               files (block copies and the C library functions the DLL links
               instead of a run-time library), each DLL run through
               d5813-conform.exe under wine

Each target runs `tools/mutation/mutate.py run --target NAME`, so each uses the entries
of tests/mutants/equivalent.txt that hold on it and writes its own report
into its build directory. The builds other than the native one are
configured from their presets (with the compiler commands) and brought up to
date first. Every target runs even when one before it fails; the exit status
is 1 when any of them does.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MUTATE = os.path.join(ROOT, "tools", "mutation", "mutate.py")

# The files only the DLL builds (the Linux libraries take these functions
# from the C library), mutated in the DLL.
DLL_FILES = ["src/memory/block_copy.h", "src/memory/freestanding.cpp"]


def add_parser(sub):
    p = sub.add_parser("all", help="every target: native, native-i686, the DLL under wine")
    p.add_argument("--native-build", default=os.path.join(ROOT, "build", "native"))
    p.add_argument("--native-sanitize-build", default=os.path.join(ROOT, "build", "sanitize"))
    p.add_argument("--targets", default="native,native-i686,windows")
    p.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1))
    p.add_argument("--sample", type=int, default=0, help="native sample (0: every mutant)")
    p.add_argument("--sample-i686", type=int, default=0, help="32-bit Linux sample")
    p.add_argument("--sample-windows", type=int, default=0, help="DLL sample")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--report", default="mutation-report")
    p.add_argument("--quiet", action="store_true")


def prepare(preset, jobs, targets):
    """Configures the preset's tree with the compiler commands and builds
    the library and the runner."""
    subprocess.run(["cmake", "--preset", preset, "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"], cwd=ROOT,
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", os.path.join(ROOT, "build", preset), "--target", *targets,
                    "-j", str(jobs)], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    return os.path.join(ROOT, "build", preset)


class WinePrefix:
    """A throw-away wine prefix for the DLL's runs, its server ended and its
    directory removed afterwards. The server runs the whole time, its system
    processes (services.exe, winedevice.exe, ...) started with no run's
    output: one that a run started would inherit its pipes, and every run
    would wait for the server to end before its output closed."""

    def __enter__(self):
        self.dir = tempfile.mkdtemp(prefix="d5813-mutate-wine.")
        self.env = dict(os.environ, WINEPREFIX=self.dir, WINEDEBUG="-all")
        quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL, env=self.env)
        subprocess.run(["wineboot", "--init"], **quiet)
        subprocess.run(["wineserver", "-w"], env=self.env)
        self.server = subprocess.Popen(["wineserver", "-f", "-p"], start_new_session=True, **quiet)
        subprocess.run(["wine", "cmd", "/c", "exit"], **quiet)
        return self

    def __exit__(self, *exc):
        subprocess.run(["wineserver", "-k"], env=self.env, stderr=subprocess.DEVNULL)
        try:
            self.server.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.server.kill()
            self.server.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


def run_target(name, args):
    common = ["--jobs", str(args.jobs), "--report", args.report]
    if args.quiet:
        common.append("--quiet")
    if name == "native":
        build = os.path.abspath(args.native_build)
        cmd = ["--build", build, "--sanitize-build", os.path.abspath(args.native_sanitize_build)]
        sample = args.sample
    elif name == "native-i686":
        build = prepare("native-i686", args.jobs, ["DATA5813", "d5813-conform"])
        cmd = ["--build", build, "--sanitize-build", os.path.join(ROOT, "build", "sanitize-i686")]
        sample = args.sample_i686
    elif name == "windows":
        build = prepare("windows", args.jobs, ["DATA5813", "d5813-conform"])
        cmd = ["--build", build, "--library", os.path.join(build, "bin", "DATA5813.dll"),
               "--runner", os.path.join(build, "bin", "d5813-conform.exe"), "--emulator", "wine",
               "--probe-file", "src/memory/freestanding.cpp", "--timeout", "10"]
        cmd += [a for f in DLL_FILES for a in ("--file", f)]
        sample = args.sample_windows
    else:
        sys.exit(f"mutate: no target {name}")
    if sample:
        cmd += ["--sample", str(sample), "--seed", str(args.seed)]
    elif args.sample:
        return 0  # a sample run that gives this target no share
    full = [sys.executable, MUTATE, "run", "--target", name] + cmd + common
    print(f"mutate: target {name}", flush=True)
    if name == "windows":
        with WinePrefix() as wine:
            return subprocess.run(full, env=wine.env).returncode
    return subprocess.run(full).returncode


def cmd_all(args):
    failed = []
    started = time.monotonic()
    for name in args.targets.split(","):
        if run_target(name, args) != 0:
            failed.append(name)
    print(f"mutate: {args.targets} in {time.monotonic() - started:.0f} s"
          + (f"; failed: {', '.join(failed)}" if failed else ""), flush=True)
    return 1 if failed else 0
