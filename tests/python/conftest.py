"""Shared fixtures of the data5813 package's tests.

The package is taken from the source tree's python/ folder (unless D5813_PY_INSTALLED=1:
the one the interpreter has installed), the independent model from tools/. The build's
files come from the environment CTest sets (tests/python/CMakeLists.txt); run by hand,
they default to build/native's."""

import json
import os
import shutil
import subprocess
import sys
import tempfile

import pytest
from hypothesis import settings

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
if os.environ.get("D5813_PY_INSTALLED") != "1":
    sys.path.insert(0, os.path.join(ROOT, "python"))
sys.path.insert(0, os.path.join(ROOT, "tools"))
sys.path.insert(0, os.path.join(ROOT, "tools", "generate"))
sys.path.insert(0, os.path.join(ROOT, "tests", "capture"))

import data5813  # noqa: E402

BUILD = os.path.join(ROOT, "build", "native")
DEFAULTS = {
    "D5813_PY_LIBRARY": os.path.join(BUILD, "src", "libDATA5813.so"),
    "D5813_PY_MUTANT": os.path.join(BUILD, "mutants", "libmutant_missing_export.so"),
    "D5813_PY_CAPTURE_LIBRARY": os.path.join(BUILD, "bin", "capture", "libDATA5813.so"),
    "D5813_PY_D5813": os.path.join(BUILD, "bin", "d5813"),
    "D5813_PY_LAYOUT": os.path.join(BUILD, "tests", "bindings", "layout.txt"),
}


def build_file(name):
    path = os.environ.get(name) or DEFAULTS[name]
    if not os.path.exists(path):
        pytest.fail(f"{name}: {path} is not there (build the native preset first)")
    return path


@pytest.fixture(scope="session")
def lib():
    library = data5813.Library(build_file("D5813_PY_LIBRARY"))
    assert library.d_ini_commem() == 0
    return library


_RECORDS = [data5813.TraceRecord() for _ in range(4)]


@pytest.fixture
def records(lib):
    """A record registered in each slot, slot 0 current (again for each test: every Library
    of one file is one library, whose state the tests share)."""
    recs = _RECORDS
    for slot, record in enumerate(recs):
        lib.d_SetAddr5813(slot, record, None, None)
    lib.d2_dw_current(0, data5813.D5813_WRITE)
    return recs


@pytest.fixture(scope="session")
def d5813():
    return build_file("D5813_PY_D5813")


# No example database: the tests write nothing into the source tree or the working folder.
settings.register_profile("d5813", database=None)
settings.load_profile("d5813")


@pytest.fixture(scope="session")
def work():
    """A scratch folder: CTest's (in the build tree), else one of our own in the temp folder."""
    path = os.environ.get("D5813_PY_WORK")
    if path:
        shutil.rmtree(path, ignore_errors=True)
        os.makedirs(path)
        yield path
        return
    path = tempfile.mkdtemp(prefix="d5813-python-")
    yield path
    shutil.rmtree(path, ignore_errors=True)


def dump_json(d5813_program, path, refused=False):
    """What `d5813 capture dump --json` makes of a capture; with refused, None and the line of
    a program that refuses the file (status 2) instead of failing."""
    out = subprocess.run([d5813_program, "capture", "dump", "--json", path], capture_output=True)
    if refused and out.returncode == 2:
        return None, out.stderr.decode("utf-8", "replace").strip()
    assert out.returncode == 0, out.stderr
    return (json.loads(out.stdout), "") if refused else json.loads(out.stdout)


HOST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "session_host.py")


def capture_session(work, name, *args, segment=None):
    """Runs session_host.py through the capture library; the capture's path (its first file,
    with segment: D5813_CAPTURE_SEGMENT, the bytes of each segment)."""
    path = os.path.join(work, name)
    env = dict(os.environ, D5813_CAPTURE=path, D5813_REAL=build_file("D5813_PY_LIBRARY"),
               PYTHONPATH=os.pathsep.join(sys.path))
    env.pop("D5813_CAPTURE_SEGMENT", None)
    if segment is not None:
        env["D5813_CAPTURE_SEGMENT"] = str(segment)
    subprocess.run([sys.executable, "-B", HOST, build_file("D5813_PY_CAPTURE_LIBRARY")]
                   + [str(a) for a in args], env=env, check=True)
    return path
