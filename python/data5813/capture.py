"""Reading capture files (docs/capture.md) in pure Python.

    from data5813 import capture
    cap = capture.open("DATA5813-1234.d5813cap")
    cap.header.word_size, cap.header.table_hash
    for call in cap.calls():
        call.sequence, call.thread, call.export, call.arguments, call.result
        call.host_writes, call.library_writes   # Write(region, offset, bytes, fields)
    cap.torn_tail                               # None, or TornTail(offset, bytes, reason)
    cap.to_rows()                               # plain dicts, one per call
    cap.dump()                                  # what `d5813 capture dump --json` prints

A file cut short or damaged is read up to its last whole frame and the rest reported as its
torn tail, in the words of the project's C++ reader. A capture in segments is opened by its
first file's name and read through every segment in order.
"""

import builtins
import os
import struct
import zlib

from . import _text
from ._records import (  # noqa: F401 - the format and its records, data5813.capture's names
    MAGIC, MAX_BODY, WHOLE, FRAME_HEADER, FRAME_IMAGE, FRAME_CALL, FRAME_RELEASE, FRAME_RETURN,
    FRAME_NOTE, FRAME_END, FRAME_NEXT, REGION_NULL, REGION_RECORD, REGION_MIX, REGION_GRAPH,
    REGION_MATRIX, REGION_SEARCH, REGION_CAPA, REGION_HOST, REGION_BYTES, SEARCH_AREAS,
    ARRAY_BYTES, ARRAY_POINTERS, ARRAY_DELTA, FLAG_NAMES, _ROWS, CaptureError, Header, Ref,
    Write, ArrayIn, ArrayOut, Call, TornTail,
)
from .library import row_named


class _Frame:
    __slots__ = ("type", "item", "offset", "size")

    def __init__(self, type_, item, offset, size):
        self.type, self.item, self.offset, self.size = type_, item, offset, size


class _Short(CaptureError):
    pass


_STRUCTS = {f: struct.Struct(f) for f in (
    "<H", "<I", "<Q", "<II", "<BII", "<BIII", "<BBIII", "<BHQIQ", "<IH", "<HBBIIBQIBi")}
_U32 = _STRUCTS["<I"]
_FRAME_LENGTH = _U32


class _Cursor:
    """One frame's body; a read past its end is a damaged frame."""
    __slots__ = ("d", "at", "end")

    def __init__(self, data, at, end):
        self.d, self.at, self.end = data, at, end

    def need(self, n):
        if n > self.end - self.at:
            raise CaptureError("frame shorter than its fields")

    def u8(self):
        if self.at >= self.end:
            raise CaptureError("frame shorter than its fields")
        v = self.d[self.at]
        self.at += 1
        return v

    def unpack(self, fmt, n):
        if n > self.end - self.at:
            raise CaptureError("frame shorter than its fields")
        v = _STRUCTS[fmt].unpack_from(self.d, self.at)
        self.at += n
        return v

    def u16(self):
        return self.unpack("<H", 2)[0]

    def u32(self):
        at = self.at
        if self.end - at < 4:
            raise CaptureError("frame shorter than its fields")
        self.at = at + 4
        return _U32.unpack_from(self.d, at)[0]

    def u64(self):
        return self.unpack("<Q", 8)[0]

    def take(self, n):
        self.need(n)
        b = bytes(self.d[self.at:self.at + n])
        self.at += n
        return b

    def text(self):
        return self.take(self.u16())

    def count(self, min_bytes):
        n = self.u32()
        if min_bytes and n > (self.end - self.at) // min_bytes:
            raise CaptureError("count beyond the frame")
        return n

    def done(self):
        return self.at == self.end


def _ref(c):
    kind = c.u8()
    if kind == REGION_NULL:
        return Ref(0)
    if kind == REGION_HOST:
        return Ref(kind, raw=c.u64())
    if kind > REGION_HOST:
        raise CaptureError("unknown region kind")
    index, offset = c.unpack("<II", 8)
    return Ref(kind, index, offset)


def _value(c):
    kind = c.u8()
    if kind == 1:
        return (1, c.u32())
    if kind == 0:
        return (0, None)
    if kind == 2:
        return (2, c.u64())
    if kind == 3:
        return (3, _ref(c))
    raise CaptureError("unknown value kind")


def _runs(c):
    n = c.count(13)
    if not n:
        return []
    runs = []
    for _ in range(n):
        kind, index, offset, n = c.unpack("<BIII", 13)
        runs.append((kind, index, offset, c.take(n)))
    return runs


def _header(c):
    h = Header()
    (h.version, h.word_size, os_, h.table_hash, h.process_id, loaded, h.real_size, h.real_crc,
     has_version, version) = c.unpack("<HBBIIBQIBi", 30)
    h.real_loaded = loaded != 0
    h.real_version = version if has_version else None
    h.real_path_bytes = c.text()
    h.host_bytes = c.text()
    h.real_path = _text.shown_text(h.real_path_bytes)
    h.host = _text.shown_text(h.host_bytes)
    if h.word_size not in (4, 8):
        raise CaptureError(f"a header of word size {h.word_size}")
    if os_ not in (1, 2):
        raise CaptureError(f"a header of system {os_}")
    h.system = "windows" if os_ == 1 else "linux"
    return h


def _region_valid(kind, index):
    if kind in (REGION_RECORD, REGION_CAPA):
        return True
    if kind == REGION_SEARCH:
        return index < SEARCH_AREAS
    return kind in (REGION_MIX, REGION_GRAPH, REGION_MATRIX) and index == 0


def _image(c):
    kind, index, size = c.unpack("<BII", 9)
    want = REGION_BYTES.get(kind, 0)
    if want == 0:
        raise CaptureError(f"an image of region kind {kind}, which has none")
    if not _region_valid(kind, index):
        raise CaptureError(f"an image of region kind {kind} number {index}, which is none")
    if size != want:
        raise CaptureError(f"an image of {size} bytes of a region of {want}")
    address = c.u64()
    data = bytearray(size)
    for _ in range(c.count(8)):
        off, n = c.unpack("<II", 8)
        if off > size or n > size - off:
            raise CaptureError("image run outside the region")
        data[off:off + n] = c.take(n)
    return (kind, index, address, bytes(data))


def _array_in(c, ordinal, last):
    a = ArrayIn()
    a.argument, a.kind, a.first, a.elements, a.element_bytes = c.unpack("<BBIII", 14)
    a.data, a.refs = None, None
    if a.kind == ARRAY_POINTERS:
        if a.elements > MAX_BODY:
            raise CaptureError("array beyond the frame")
        a.refs = [_ref(c) for _ in range(a.elements)]
        return a
    size = a.elements * a.element_bytes
    if size > MAX_BODY:
        raise CaptureError("array beyond the frame")
    if a.kind == ARRAY_BYTES:
        a.data = c.take(size)
        return a
    if a.kind != ARRAY_DELTA:
        raise CaptureError("unknown array kind")
    was = last.get((ordinal, a.argument))
    if (was is None or was.kind != ARRAY_BYTES or was.first != a.first
            or was.elements != a.elements or was.element_bytes != a.element_bytes):
        raise CaptureError("an array delta without the array it changes")
    a.kind = ARRAY_BYTES
    data = bytearray(was.data)
    for _ in range(c.count(8)):
        off, n = c.unpack("<II", 8)
        if off > size or n > size - off:
            raise CaptureError("an array delta outside its array")
        data[off:off + n] = c.take(n)
    a.data = bytes(data)
    return a


def _call(c, version, last):
    k = Call()
    k.flags, k.ordinal, k.sequence, k.thread_id, k.start_ns = c.unpack("<BHQIQ", 23)
    k.duration_ns = c.u32() if version == WHOLE else 0
    k.host = _runs(c)
    k.raw_arguments = [_value(c) for _ in range(c.u8())]
    k.arrays_in = []
    for _ in range(c.count(14)):
        a = _array_in(c, k.ordinal, last)
        if a.argument >= len(k.raw_arguments):
            raise CaptureError(f"an array of argument {a.argument} of a call with "
                               f"{len(k.raw_arguments)}")
        k.arrays_in.append(a)
    k.returned = False
    k.raw_result, k.library, k.arrays_out, k.fp_state = (0, None), [], [], None
    return k


def _out_offset(k, argument, off, version):
    for a in k.arrays_in:
        if a.argument == argument:
            base = a.first * a.element_bytes
            if version == WHOLE:
                return base + ((off - base) & 0xFFFFFFFF)
            return base + off
    return off


def _return(c, version, k):
    if version != WHOLE:
        k.duration_ns = c.u32()
    k.raw_result = _value(c)
    k.library = _runs(c)
    for _ in range(c.count(6)):
        a = ArrayOut()
        a.argument, a.kind = c.u8(), c.u8()
        if a.argument >= len(k.raw_arguments):
            raise CaptureError(f"an array of argument {a.argument} of a call with "
                               f"{len(k.raw_arguments)}")
        a.runs, a.changed = [], []
        for _ in range(c.count(5)):
            if a.kind == ARRAY_POINTERS:
                element = c.u32()
                a.changed.append((element, _ref(c)))
            else:
                off = c.u32()
                a.runs.append((_out_offset(k, a.argument, off, version), c.take(c.u32())))
        k.arrays_out.append(a)
    while not c.done():
        tag = c.u8()
        if tag not in (1, 2):
            c.at = c.end
            break
        before = c.unpack("<IH", 6)
        k.fp_state = before + (before if tag == 2 else c.unpack("<IH", 6))
    k.returned = True


def _keep_arrays(k, last):
    for a in k.arrays_in:
        if a.kind != ARRAY_BYTES:
            continue
        after = bytearray(a.data)
        base = a.first * a.element_bytes
        for out in k.arrays_out:
            if out.argument != a.argument or out.kind != ARRAY_BYTES:
                continue
            for off, data in out.runs:
                if off < base or off - base > len(after) or len(data) > len(after) - (off - base):
                    raise CaptureError("an array out outside its array")
                after[off - base:off - base + len(data)] = data
        kept = ArrayIn()
        kept.argument, kept.kind, kept.first = a.argument, a.kind, a.first
        kept.elements, kept.element_bytes, kept.data, kept.refs = (
            a.elements, a.element_bytes, bytes(after), None)
        last[(k.ordinal, a.argument)] = kept


class Capture:
    """A capture read whole: header, frames and the torn tail, if any."""

    def __init__(self, path):
        self.path = os.fspath(path)
        self.segments = [self.path]
        self.images, self.notes, self.releases, self._calls = [], [], [], []
        self.frames = []
        self.torn_tail = None
        self.end_calls = None  # the call count of the end frame (type 7), when there is one
        self.header = None
        self.file_bytes = 0
        last = {}
        path = self.path
        while path is not None:
            path = self._read(path, last)

    def _read(self, path, last):
        """Reads one file of the capture; the next segment's path, or None."""
        with builtins.open(path, "rb") as f:
            data = f.read()
        self.file_bytes += len(data)
        first_file = self.header is None
        if not data.startswith(MAGIC):
            if first_file:
                raise CaptureError("not a capture file (no D5813CAP at its start)")
            self.torn_tail = TornTail(0, len(data), "a segment that is not a capture", path)
            return None
        view = memoryview(data)
        at = len(MAGIC)
        size = len(data)
        file_frames = 0
        own = len(self.frames)  # this file's frames start there
        next_path = None
        calls = self._calls
        while at < size:
            def torn(why):
                self.torn_tail = TornTail(at, size - at, why, path)
            if size - at < 8:
                torn("a frame cut short in its length")
                break
            body = _FRAME_LENGTH.unpack_from(data, at)[0]
            if body == 0 or body > MAX_BODY:
                torn(f"a frame length of {body} bytes, which no frame has")
                break
            if size - at - 8 < body:
                torn(f"a frame of {body + 8} bytes cut short after {size - at} of them")
                break
            p = at + 4
            crc = _FRAME_LENGTH.unpack_from(data, p + body)[0]
            if zlib.crc32(view[p:p + body]) != crc:
                torn("a frame whose checksum does not match")
                break
            ftype = data[p]
            c = _Cursor(data, p + 1, p + body)
            frame = _Frame(ftype, None, at, body + 8)
            try:
                if file_frames == 0 and ftype != FRAME_HEADER:
                    raise CaptureError("the first frame is not the header")
                pending = calls and not calls[-1].returned
                if pending and ftype != FRAME_RETURN:
                    raise CaptureError(f"a frame before the return of call {calls[-1].sequence}")
                if ftype == FRAME_HEADER:
                    if file_frames:
                        raise CaptureError("a second header")
                    header = _header(c)
                    if first_file:
                        self.header = header
                    last.clear()
                    if not first_file:
                        file_frames += 1
                        if not c.done():
                            raise CaptureError("bytes after the frame's last field")
                        at += frame.size
                        continue  # a segment's own header: the session goes on
                elif ftype == FRAME_IMAGE:
                    frame.item = _image(c)
                    self.images.append(frame.item)
                elif ftype == FRAME_CALL:
                    k = _call(c, self.header.version, last)
                    frame.item = k
                    calls.append(k)
                    if self.header.version == WHOLE:
                        _return(c, WHOLE, k)
                        _keep_arrays(k, last)
                elif ftype == FRAME_RETURN:
                    if not pending:
                        raise CaptureError("a return frame without its call")
                    _return(c, self.header.version, calls[-1])
                    _keep_arrays(calls[-1], last)
                    if not c.done():
                        raise CaptureError("bytes after the frame's last field")
                    self.frames[-1].size += frame.size
                    at += frame.size
                    continue
                elif ftype == FRAME_RELEASE:
                    frame.item = (c.u8(), c.u32())
                    self.releases.append(frame.item)
                elif ftype == FRAME_NOTE:
                    frame.item = c.text()
                    self.notes.append(_text.shown_text(frame.item))
                elif ftype == FRAME_END:
                    self.end_calls = frame.item = c.u64()
                elif ftype == FRAME_NEXT:
                    number = c.u32()
                    name = c.take(c.end - c.at).decode("utf-8", "surrogateescape")
                    frame.item = (number, name)
                    next_path = os.path.join(os.path.dirname(path), name)
                else:
                    raise CaptureError(f"unknown frame type {ftype}")
                if not c.done():
                    raise CaptureError("bytes after the frame's last field")
            except CaptureError as e:
                if self.header is None:
                    raise
                torn("a damaged frame: " + str(e))
                next_path = None
                break
            self.frames.append(frame)
            file_frames += 1
            at += frame.size
        if self.header is None:
            raise CaptureError("the capture has no whole header")
        self._drop_torn_call()
        if not first_file:
            # A later segment begins as a trimmed capture does, with setup calls that let it
            # replay alone: calls the session made before, left out when read in order.
            setup = [f for f in self.frames[own:] if f.type == FRAME_CALL and f.item.flags & 1]
            if setup:
                self.frames[own:] = [f for f in self.frames[own:] if f not in setup]
                self._calls[:] = [k for k in self._calls if all(k is not f.item for f in setup)]
        if self.torn_tail is None and next_path is not None:
            if not os.path.exists(next_path):
                self.torn_tail = TornTail(size, 0, f"the next segment {os.path.basename(next_path)}"
                                          " is not there", path)
                return None
            self.segments.append(next_path)
            return next_path
        return None

    def _drop_torn_call(self):
        # A call whose return frame is the torn tail returned: the host ended while it wrote
        # what the call did. The call is part of the tail then, its two frames taken as one.
        t = self.torn_tail
        if t is None or not self._calls or self._calls[-1].returned:
            return
        f = self.frames[-1]
        if t.reason.startswith("a frame of "):
            whole = f.size + int(t.reason[11:].split(" ")[0])
            t.reason = (f"a frame of {whole} bytes cut short after {t.bytes + f.size} of them")
        t.bytes += t.offset - f.offset
        t.offset = f.offset
        self._calls.pop()
        self.frames.pop()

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
                notes.append(self.notes[len(notes)])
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
        return {
            "schema_version": 1, "command": "capture dump", "file": self.path,
            "header": {
                "format_version": h.version, "system": h.system, "word_size": h.word_size,
                "process_id": h.process_id, "host": h.host,
                "table_hash": f"0x{h.table_hash:08x}", "table_matches": h.table_matches,
                "real_library": {"path": h.real_path, "loaded": h.real_loaded,
                                 "bytes": h.real_size, "crc32": f"0x{h.real_crc:08x}",
                                 "version": h.real_version}},
            "images": images, "notes": notes, "calls": calls,
            "torn_tail": None if t is None else {"offset": t.offset, "bytes": t.bytes,
                                                 "reason": t.reason}}


def open(path):  # noqa: A001 - capture.open, as the module's one entry
    """Reads the capture at path (its first file, for a capture in segments)."""
    return Capture(path)
