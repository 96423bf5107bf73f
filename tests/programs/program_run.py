"""Running a program under test and holding it to a status and its stderr.

The checks of d5813 and d5813-conform import it from the directory above
their own:

    sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    import program_run
"""
import re
import subprocess


def ours(stderr):
    """stderr (bytes) as lines, without what a fresh wine prefix says about itself."""
    text = stderr.decode("utf-8", "replace")
    return [l for l in text.splitlines() if l and not l.startswith("wine: ")]


def run(command, stdout=subprocess.PIPE):
    """Runs command; its status, its stdout as text ("" when not piped) and ours(stderr)."""
    done = subprocess.run(command, stdout=stdout, stderr=subprocess.PIPE)
    out = done.stdout.decode("utf-8", "replace") if done.stdout is not None else ""
    return done.returncode, out, ours(done.stderr)


def expect(failures, shown, status, lines, want_status, want_line):
    """Appends to failures unless the status is want_status and stderr is one
    line matching the regex want_line (None: no line at all)."""
    want = [] if want_line is None else [want_line]
    if status != want_status or len(lines) != len(want) or \
            any(not re.search(w, l) for w, l in zip(want, lines)):
        failures.append(f"{shown}: status {status}, stderr {lines}; expected {want_status} and "
                        f"{repr(want_line) if want else 'nothing'}")
        return False
    return True
