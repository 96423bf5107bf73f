"""docs/python.md as a reader follows it: the install command into a fresh virtual environment,
then the worked example's host session and analysis, run as written with the installed
package."""

import os
import re
import shutil
import subprocess
import sys

import pytest

from conftest import ROOT, build_file

PAGE = os.path.join(ROOT, "docs", "python.md")


def page_blocks(language):
    with open(PAGE, encoding="utf-8") as f:
        return re.findall(rf"```{language}\n(.*?)```", f.read(), re.S)


def named_block(name):
    for block in page_blocks("python"):
        if block.startswith(f"# {name}:"):
            return block
    raise AssertionError(f"docs/python.md has no block {name}")


def run(args, cwd, env=None):
    done = subprocess.run(args, cwd=cwd, env=env, capture_output=True, text=True)
    assert done.returncode == 0, f"{args}:\n{done.stdout}\n{done.stderr}"
    return done.stdout


def test_install_and_worked_example(work):
    try:
        import setuptools  # noqa: F401
        import wheel  # noqa: F401
    except ImportError:
        pytest.skip("no setuptools and wheel for the offline install (Debian: python3-setuptools "
                    "python3-wheel)")
    folder = os.path.join(work, "docs-example")
    shutil.rmtree(folder, ignore_errors=True)
    # The page's commands run from the root of the sources: a copy of python/ there, so the
    # build leaves nothing in the source tree.
    shutil.copytree(os.path.join(ROOT, "python"), os.path.join(folder, "python"),
                    ignore=shutil.ignore_patterns("build", "*.egg-info", "__pycache__"))
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "PYTHONHOME")}
    install = [line for line in page_blocks("sh")[0].splitlines() if line.strip()]
    assert install == ["python3 -m venv --system-site-packages venv",
                       "venv/bin/pip install --no-build-isolation --no-index python/"]
    # The README gives the same two lines.
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    lines = [line.strip() for line in readme.splitlines()]
    assert install[0] in lines, "README.md lacks the install command"
    assert lines[lines.index(install[0]) + 1] == install[1]
    run([sys.executable] + install[0].split()[1:], folder, env)
    run(install[1].split(), folder, env)
    python = os.path.join(folder, "venv", "bin", "python")
    where = run([python, "-c", "import data5813; print(data5813.__file__)"], "/", env)
    assert where.startswith(os.path.join(folder, "venv")), where

    for name in ("host.py", "analyse.py"):
        with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
            f.write(named_block(name))
    session = dict(env, D5813_CAPTURE=os.path.join(folder, "session.d5813cap"),
                   D5813_REAL=build_file("D5813_PY_LIBRARY"))
    run([python, "host.py", build_file("D5813_PY_CAPTURE_LIBRARY")], folder, session)
    out = run([python, "analyse.py", "session.d5813cap"], folder, env).splitlines()
    assert out[0].endswith(": 51 calls, 64-bit linux") or out[0].endswith(
        ": 51 calls, 32-bit linux")
    assert out[1] == "20 calls of _d2_sc_vshift@12"
    assert out[3].split() == ["10", "record#1", "1", "0"]
    assert out[-7] == "[(0, 1310), (1, 1550), (2, 1625), (3, 1650)]"
    assert out[-6].startswith("call 15: minimum -22.01 at point 101")
    try:
        import matplotlib  # noqa: F401
    except ImportError:
        assert out[-1] == "matplotlib is not installed: no plot"
    else:
        assert out[-1] == "wrote graph.png"
        with open(os.path.join(folder, "graph.png"), "rb") as f:
            assert f.read(8) == b"\x89PNG\r\n\x1a\n"
