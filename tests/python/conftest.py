"""Shared fixtures of the data5813 package's tests.

The package is taken from the source tree's python/ folder (unless D5813_PY_INSTALLED=1:
the one the interpreter has installed), the independent model from tools/. The build's
files come from the environment CTest sets (tests/python/CMakeLists.txt); run by hand,
they default to build/native's."""

import os
import sys

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
if os.environ.get("D5813_PY_INSTALLED") != "1":
    sys.path.insert(0, os.path.join(ROOT, "python"))
sys.path.insert(0, os.path.join(ROOT, "tools"))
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
