"""Reading speed of the package's capture reader, on a capture it makes first.

    python3 speed.py CAPTURE_LIBRARY REAL_LIBRARY [CALLS] [FILE]

Records a host loop of CALLS calls (default 1,000,000: d2_mcond_wavelen after a host write
to the record, then d_disior, over four records) through the capture library into FILE
(default speed.d5813cap, kept), then opens it and walks its calls with their writes named,
and prints the time of each."""

import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "python"))

from data5813 import capture  # noqa: E402

LOOP = """
import sys
import data5813
lib = data5813.Library(sys.argv[1])
lib.d_ini_commem()
records = [data5813.TraceRecord() for _ in range(4)]
for slot, record in enumerate(records):
    record.ior = 1467000 + slot
    lib.d_SetAddr5813(slot, record, None, None)
for i in range(int(sys.argv[2]) // 2):
    records[i % 4].mcond_wavelen = 1310 + i % 7
    lib.d2_mcond_wavelen(i % 4, 0, 0)
    lib.d_disior(i % 4, i)
"""


def main(argv):
    capture_library, real = argv[0], argv[1]
    calls = int(argv[2]) if len(argv) > 2 else 1000000
    path = os.path.abspath(argv[3] if len(argv) > 3 else "speed.d5813cap")
    if os.path.exists(path):
        os.remove(path)
    env = dict(os.environ, D5813_CAPTURE=path, D5813_REAL=real,
               PYTHONPATH=os.pathsep.join(sys.path))
    subprocess.run([sys.executable, "-c", LOOP, capture_library, str(calls)], env=env,
                   check=True)
    start = time.perf_counter()
    cap = capture.open(path)
    opened = time.perf_counter()
    count = sum(1 for _ in cap.calls())
    walked = time.perf_counter()
    print(f"{path}: {count} calls, {os.path.getsize(path)} bytes")
    print(f"open {opened - start:.1f} s, calls {walked - opened:.1f} s, "
          f"{count / (walked - start):.0f} calls/s")


if __name__ == "__main__":
    main(sys.argv[1:])
