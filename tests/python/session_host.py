"""A host session through the package, for the capture library to record.

    python3 session_host.py LIBRARY [SWEEPS]

Registers four records, sets their parameters, fills the graph curve and reads everything
back the way an instrument's host does, SWEEPS times (default 3): accessors with their host
and library writes, caller arrays in and out, real results, a second thread."""

import ctypes
import math
import sys
import threading

import data5813

lib = data5813.Library(sys.argv[1])
sweeps = int(sys.argv[2]) if len(sys.argv) > 2 else 3
W, R = data5813.D5813_WRITE, data5813.D5813_READ

lib.d_ini_commem()
records = [data5813.TraceRecord() for _ in range(4)]
for slot, record in enumerate(records):
    record.ior = 1467000 + 100 * slot
    record.linked_cond = 1  # the linked fields go into every record
    lib.d_SetAddr5813(slot, record, None, None)
lib.d2_dw_current(0, W)
cell = ctypes.POINTER(ctypes.c_double)()
lib.dg_cdGraphData(ctypes.byref(cell))
scales = (ctypes.c_int32 * 17)()
bun = (ctypes.c_int32 * 3)()
curve = (ctypes.c_double * data5813.D5813_GRAPH_POINTS)()
att = (ctypes.c_double * 4)()
step, lower = ctypes.c_double(), ctypes.c_double()

for sweep in range(sweeps):
    for slot, record in enumerate(records):
        record.mcond_wavelen = (1310, 1550, 1625, 1650)[slot]  # the host's own writes
        record.sa_span, record.sa_loss = 100000 + 1000 * sweep, 300 + 7 * slot
        lib.d2_mcond_wavelen(slot, 0, R)
        lib.d2_mark_ast(slot, (-1) ** slot * (1000 * sweep + slot), W)
    lib.d2_mn_smpres(0, 200 + 100 * sweep, W)  # a linked field: written in every record
    for p in range(data5813.D5813_GRAPH_POINTS):
        cell[p] = -20.0 * math.exp(-((p - 150 - 40 * sweep) / 60.0) ** 2) - 0.01 * p
    lib.dg_cdGetGraphData(curve)
    high, low = ctypes.c_double(max(curve)), ctypes.c_double(min(curve))
    lib.dg_cdMaxMin(ctypes.byref(high), ctypes.byref(low), W)
    lib.dg_cdCalcGraphScale(ctypes.byref(step), ctypes.byref(lower))
    lib.dg_saGetSpectralAtt(att)
    lib.d2_distrange(1000000, scales)
    lib.d2_distbun(1000000, 10000, bun)
    for unit in range(6):
        lib.d_distiorap(sweep % 4, 123456 * (sweep + 1), unit)
    lib.dg_WavelenToPosition(1550.0)

worker = threading.Thread(target=lambda: [lib.d_disior(1, t) for t in range(5)])
worker.start()
worker.join()
