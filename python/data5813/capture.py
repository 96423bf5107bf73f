"""Reading capture files (docs/capture.md) in pure Python.

    from data5813 import capture
    cap = capture.open("DATA5813-1234.d5813cap")
    cap.header.word_size, cap.header.table_hash
    for call in cap.calls():
        call.sequence, call.thread, call.export, call.arguments, call.result
        call.host_writes, call.library_writes   # Write(region, offset, bytes, fields)
    cap.torn_tail                               # None, or TornTail(offset, bytes, reason)
    cap.segments, cap.end_calls, cap.segment_problem   # the files read, the session's end
    cap.to_rows()                               # plain dicts, one per call
    cap.dump()                                  # what `d5813 capture dump --json` prints

A file cut short or damaged is read up to its last whole frame and the rest reported as its
torn tail, in the words of the project's C++ reader. A capture in segments is opened by its
first file's name and read through every segment that follows (_segments.py); one file's
frames are decoded in _frames.py.
"""

import os

from . import _text
from ._frames import (  # noqa: F401 - the module's names, as docs/python.md gives them
    ARRAY_BYTES, ARRAY_DELTA, ARRAY_POINTERS, FLAG_NAMES, FRAME_CALL, FRAME_END, FRAME_HEADER,
    FRAME_IMAGE, FRAME_NEXT, FRAME_NOTE, FRAME_RELEASE, FRAME_RETURN, MAGIC, MAX_BODY,
    REGION_BYTES, REGION_CAPA, REGION_GRAPH, REGION_HOST, REGION_MATRIX, REGION_MIX,
    REGION_NULL, REGION_RECORD, REGION_SEARCH, SEARCH_AREAS, WHOLE, ArrayIn, ArrayOut, Call,
    CaptureError, Frame, Header, Ref, TornTail, Write)
from ._segments import Chain
from .library import row_named


def _shown_path(path):
    return _text.shown_text(os.fsencode(path))


class Capture:
    """A capture read whole: header, frames and the torn tail, if any; of a capture in
    segments, every segment that follows in order."""

    def __init__(self, path):
        self.path = os.fspath(path)
        chain = Chain(self.path)
        self.header, self.frames, self._calls = chain.header, chain.frames, chain.calls
        self.segments = chain.segments
        self.torn_tail = chain.torn_tail
        self.end_calls = chain.end_calls  # the call count of the end frame (type 7), if any
        self.segment_problem = chain.segment_problem  # why a next segment could not follow
        self.file_bytes = chain.file_bytes
        self.images = [f.item for f in self.frames if f.type == FRAME_IMAGE]
        self.releases = [f.item for f in self.frames if f.type == FRAME_RELEASE]
        self.notes = [_text.shown_text(f.item) for f in self.frames if f.type == FRAME_NOTE]

    # -- the session

    def __len__(self):
        return len(self._calls)

    def _walk(self):
        """The frames in order, with each call's writes named against the memory."""
        if getattr(self, "_named", False):
            yield from self.frames
            return
        memory = {}
        threads = {}
        for f in self.frames:
            if f.type == FRAME_IMAGE:
                kind, index, _, data = f.item
                memory[(kind, index)] = bytearray(data)
            elif f.type == FRAME_RELEASE:
                memory.pop(f.item, None)
            elif f.type == FRAME_CALL:
                k = f.item
                k.thread = threads.setdefault(k.thread_id, len(threads) + 1)
                k.host_writes = _text.named_runs(k.host, memory, Write)
                if k.flags & 1:
                    k.library_writes = [Write(_text.region_name(r[0], r[1]), r[2], r[3], [])
                                        for r in k.library]
                else:
                    k.library_writes = _text.named_runs(k.library, memory, Write)
            yield f
        self._named = True

    def calls(self, export=None):
        """The calls in sequence order; with export (its key, C name, decorated name or
        export name, in that order), that export's calls only."""
        ordinal = None
        if export is not None:
            row = row_named(export)
            if row is None:
                raise KeyError(f"no export named {export!r} in the table")
            ordinal = row[0]
        for f in self._walk():
            if f.type == FRAME_CALL and (ordinal is None or f.item.ordinal == ordinal):
                yield f.item

    def memory_at(self, sequence=None):
        """The regions the capture knows, {name: bytes} ('record#0', 'graph_data', ...), as the
        call of that sequence number found them: its host writes made, not yet its library's.
        Without a sequence number (or one no call has), as the capture ends."""
        memory = {}

        def apply(runs):
            for kind, index, offset, data in runs:
                region = memory.get((kind, index))
                if region is not None and data and offset + len(data) <= len(region):
                    region[offset:offset + len(data)] = data

        for f in self.frames:
            if f.type == FRAME_IMAGE:
                memory[(f.item[0], f.item[1])] = bytearray(f.item[3])
            elif f.type == FRAME_RELEASE:
                memory.pop(f.item, None)
            elif f.type == FRAME_CALL:
                apply(f.item.host)
                if f.item.sequence == sequence:
                    break
                if not f.item.flags & 1:
                    apply(f.item.library)
        return {_text.region_name(*key): bytes(data) for key, data in memory.items()}

    def to_rows(self, export=None):
        """One plain dict per call (for a data frame, or any table): the call's fields, its
        arguments under arg_NAME, and each named field its writes changed under the field's
        name (host writes as host.FIELD, library writes as lib.FIELD)."""
        rows = []
        for k in self.calls(export):
            row = {"sequence": k.sequence, "thread": k.thread, "export": k.export,
                   "key": k.key, "ordinal": k.ordinal, "flags": " ".join(k.flag_names),
                   "result": k.result, "returned": k.returned, "start_ns": k.start_ns,
                   "duration_ns": k.duration_ns}
            for name, value in k.named_arguments.items():
                row["arg_" + name] = value
            for prefix, writes in (("host.", k.host_writes), ("lib.", k.library_writes)):
                for w in writes:
                    for field, value, _ in w.fields:
                        row[prefix + w.region + "." + field] = value
            rows.append(row)
        return rows

    def dump(self):
        """The document `d5813 capture dump --json FILE` prints, as Python objects."""
        h = self.header
        images, notes, calls = [], [], []
        for f in self._walk():
            if f.type == FRAME_IMAGE:
                images.append({"region": _text.region_name(f.item[0], f.item[1]),
                               "bytes": len(f.item[3])})
            elif f.type == FRAME_NOTE:
                notes.append(_text.shown_text(f.item))
            elif f.type == FRAME_CALL:
                k = f.item
                calls.append({
                    "sequence": k.sequence, "thread": k.thread, "export": k.export,
                    "ordinal": k.ordinal, "flags": k.flag_names, "arguments": k.arguments,
                    "result": k.result,
                    "host_writes": [{"region": w.region, "offset": w.offset,
                                     "bytes": len(w.bytes),
                                     "fields": [{"field": a, "value": b, "was": c}
                                                for a, b, c in w.fields]}
                                    for w in k.host_writes],
                    "library_writes": [{"region": w.region, "offset": w.offset,
                                        "bytes": len(w.bytes)} for w in k.library_writes],
                    "arrays_in": len(k.arrays_in), "arrays_out": len(k.arrays_out),
                    "start_ns": k.start_ns, "duration_ns": k.duration_ns,
                    "returned": k.returned})
        t = self.torn_tail
        torn = None
        if t is not None:
            torn = {"offset": t.offset, "bytes": t.bytes, "reason": t.reason}
            if t.segment is not None:
                torn["segment"] = _shown_path(t.segment)
        return {
            "schema_version": 1, "command": "capture dump", "file": _shown_path(self.path),
            "header": {
                "format_version": h.version, "system": h.system, "word_size": h.word_size,
                "process_id": h.process_id, "host": h.host,
                "table_hash": f"0x{h.table_hash:08x}", "table_matches": h.table_matches,
                "real_library": {"path": h.real_path, "loaded": h.real_loaded,
                                 "bytes": h.real_size, "crc32": f"0x{h.real_crc:08x}",
                                 "version": h.real_version}},
            "images": images, "notes": notes, "calls": calls,
            "torn_tail": torn,
            "segments": [_shown_path(p) for p in self.segments],
            "session_end": self.end_calls,
            "segment_problem": (None if self.segment_problem is None
                                else _shown_path(self.segment_problem))}


def open(path):  # noqa: A001 - capture.open, as the module's one entry
    """Reads the capture at path (its first file, for a capture in segments)."""
    return Capture(path)
