"""DATA5813 from Python: any DATA5813 library through ctypes, its records, and its captures.

    import data5813
    lib = data5813.Library("libDATA5813.so")     # or DATA5813.dll
    record = data5813.TraceRecord()
    lib.d_ini_commem()
    lib.d_SetAddr5813(0, record, None, None)      # kept alive while slot 0 holds it
    record.ior = 1467000
    lib.d_disior(0, 100000)

    from data5813 import capture
    cap = capture.open("session.d5813cap")
    for call in cap.calls(): ...

The exports, constants and record layouts are generated from the library's export table and
header (tools/generate/python_table.py); see docs/python.md.
"""

from . import capture
from ._table import *  # noqa: F401,F403 - the header's constants
from ._table import EXPORTS, TABLE_HASH, CapaTable, EventEntry, MixEntry, MixTable, TraceRecord
from .library import Export, Library, MissingExport

__all__ = ["Library", "Export", "MissingExport", "TraceRecord", "EventEntry", "MixEntry",
           "MixTable", "CapaTable", "EXPORTS", "TABLE_HASH", "capture"]
__version__ = "1.0.0"
