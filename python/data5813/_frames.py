"""The capture format (docs/capture.md): its frames, decoded one file at a time as the
project's C++ reader decodes them, in its words when a frame is damaged."""

import os
import struct
import zlib

from . import _text
from ._table import EXPORTS, TABLE_HASH

MAGIC = b"D5813CAP"
MAX_BODY = 64 << 20
WHOLE = 1  # format version 1: a call and what it did in one frame

FRAME_HEADER, FRAME_IMAGE, FRAME_CALL, FRAME_RELEASE, FRAME_RETURN, FRAME_NOTE = 1, 2, 3, 4, 5, 6
FRAME_END, FRAME_NEXT = 7, 8

REGION_NULL, REGION_RECORD, REGION_MIX, REGION_GRAPH = 0, 1, 2, 3
REGION_MATRIX, REGION_SEARCH, REGION_CAPA, REGION_HOST = 4, 5, 6, 7
REGION_BYTES = {1: 30686, 2: 2 + 6 * 32768, 3: 451 * 8, 4: 3632, 5: 258 * 4, 6: 2756}
SEARCH_AREAS = 204

ARRAY_BYTES, ARRAY_POINTERS, ARRAY_DELTA = 1, 2, 3
FLAG_NAMES = ((1, "setup"), (2, "no-library"), (4, "truncated"), (8, "unresolved"))

_ROWS = {row[0]: row for row in EXPORTS}


class CaptureError(Exception):
    """A file that is no capture, or (inside the reader) a damaged frame."""


class Header:
    __slots__ = ("version", "word_size", "system", "table_hash", "process_id", "real_loaded",
                 "real_size", "real_crc", "real_version", "real_path", "host", "real_path_bytes",
                 "host_bytes")

    @property
    def table_matches(self):
        return self.table_hash == TABLE_HASH

    def __repr__(self):
        return (f"<capture header: format {self.version}, {self.system} {self.word_size * 8}-bit,"
                f" host {self.host!r}, table 0x{self.table_hash:08x}>")


class Ref:
    """An address: a region (kind, number) and an offset, or (kind 7) a raw address."""
    __slots__ = ("kind", "index", "offset", "raw")

    def __init__(self, kind, index=0, offset=0, raw=0):
        self.kind, self.index, self.offset, self.raw = kind, index, offset, raw

    def __eq__(self, other):
        return isinstance(other, Ref) and (self.kind, self.index, self.offset, self.raw) == (
            other.kind, other.index, other.offset, other.raw)

    def __str__(self):
        return _text.ref_text(self)

    __repr__ = __str__


class Write:
    """Bytes written to a region: by the host before a call, or by the library during it.
    fields: (field, value, was) texts of what changed, as the dump names them."""
    __slots__ = ("region", "offset", "bytes", "fields")

    def __init__(self, region, offset, data, fields):
        self.region, self.offset, self.bytes, self.fields = region, offset, data, fields

    def __repr__(self):
        return f"<write {self.region}+{self.offset}: {len(self.bytes)} bytes>"


class ArrayIn:
    __slots__ = ("argument", "kind", "first", "elements", "element_bytes", "data", "refs")


class ArrayOut:
    __slots__ = ("argument", "kind", "runs", "changed")


class Call:
    """One call: what the dump shows of it. arguments and result as the dump gives them (ints,
    floats, region texts such as 'record#0', 'array:i32[17]'); raw_arguments and raw_result as
    recorded (the whole 32-bit place of an integer)."""
    __slots__ = ("flags", "ordinal", "sequence", "thread_id", "thread", "start_ns",
                 "duration_ns", "returned", "host", "raw_arguments", "arrays_in", "raw_result",
                 "library", "arrays_out", "fp_state", "host_writes", "library_writes")

    @property
    def row(self):
        return _ROWS.get(self.ordinal)

    @property
    def export(self):
        """The decorated export name ('_d2_mark_ast@12'), '#N' for an ordinal not in the table."""
        row = self.row
        return row[3] if row else f"#{self.ordinal}"

    @property
    def key(self):
        row = self.row
        return row[1] if row else None

    @property
    def flag_names(self):
        return [name for bit, name in FLAG_NAMES if self.flags & bit]

    def _types(self):
        row = self.row
        return [a[1] for a in row[8]] if row else []

    @property
    def arguments(self):
        types = self._types()
        out = []
        for i, v in enumerate(self.raw_arguments):
            t = types[i] if i < len(types) else ""
            a = self.array_in(i)
            if a is not None and v[0] == 3 and v[1].kind == REGION_HOST:
                out.append(_text.array_argument_text(a, t))
            else:
                out.append(_text.value_json(v, t))
        return out

    @property
    def named_arguments(self):
        row = self.row
        names = [a[0] for a in row[8]] if row else []
        return {(names[i] if i < len(names) else f"arg{i}"): v
                for i, v in enumerate(self.arguments)}

    @property
    def result(self):
        row = self.row
        return _text.value_json(self.raw_result, row[7] if row else "")

    def array_in(self, argument):
        for a in self.arrays_in:
            if a.argument == argument:
                return a
        return None

    def __repr__(self):
        return f"<call {self.sequence} t{self.thread}: {self.export}({self.arguments})>"


class TornTail:
    """Where the last whole frame ends (offset, in the file it is in), the bytes after it and
    why they were skipped. file: that file; segment: that file too when it is a later segment
    of a capture in segments, else None."""
    __slots__ = ("offset", "bytes", "reason", "file", "segment")

    def __init__(self, offset, size, reason, file=None, segment=None):
        self.offset, self.bytes, self.reason = offset, size, reason
        self.file, self.segment = file, segment

    def __str__(self):
        return f"torn tail at byte {self.offset}: {self.bytes} bytes skipped ({self.reason})"

    __repr__ = __str__


class Frame:
    """One frame of the capture: its type, what it holds (an image's (kind, index, address,
    bytes), a Call, a release's (kind, index), a note's bytes, the end's call count, the next
    segment's (number, name)), and where it is (a call's frame with its return frame)."""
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


def last_sequence(calls):
    """The sequence number of the last call not flagged setup (0 for none): sequence numbers
    count the session's calls from 1."""
    for k in reversed(calls):
        if not k.flags & 1:
            return k.sequence
    return 0


def segment_name_valid(name):
    """Whether a next segment's name (bytes) is a plain file name, of no other directory."""
    if not name or len(name) > 255 or name in (b".", b".."):
        return False
    bad = b"/\\\0:" if os.name == "nt" else b"/\\\0"
    return not any(c in bad for c in name)


def _shown_name(name):
    return "".join(chr(c) if 0x20 <= c < 0x7F and c != 0x5C else "\\x%02x" % c for c in name)


class File:
    """One file of a capture, decoded: the frames up to its last whole one, its torn tail, its
    end frame's count and the next segment it names."""
    __slots__ = ("header", "frames", "calls", "torn_tail", "end_calls", "next", "size")


def read_file(data, path):
    """Decodes one capture file's bytes; CaptureError when it is no capture (no whole header)."""
    if not data.startswith(MAGIC):
        raise CaptureError("not a capture file (no D5813CAP at its start)")
    out = File()
    out.header, out.torn_tail, out.end_calls, out.next = None, None, None, None
    out.size = size = len(data)
    frames = out.frames = []
    calls = out.calls = []
    view = memoryview(data)
    at = len(MAGIC)
    last = {}
    version = 0
    while at < size:
        if size - at < 8:
            out.torn_tail = TornTail(at, size - at, "a frame cut short in its length", path)
            break
        body = _FRAME_LENGTH.unpack_from(data, at)[0]
        if body == 0 or body > MAX_BODY:
            out.torn_tail = TornTail(at, size - at,
                                     f"a frame length of {body} bytes, which no frame has", path)
            break
        if size - at - 8 < body:
            out.torn_tail = TornTail(
                at, size - at, f"a frame of {body + 8} bytes cut short after {size - at} of them",
                path)
            break
        p = at + 4
        crc = _FRAME_LENGTH.unpack_from(data, p + body)[0]
        if zlib.crc32(view[p:p + body]) != crc:
            out.torn_tail = TornTail(at, size - at, "a frame whose checksum does not match", path)
            break
        ftype = data[p]
        c = _Cursor(data, p + 1, p + body)
        frame = Frame(ftype, None, at, body + 8)
        try:
            if out.header is None and ftype != FRAME_HEADER:
                raise CaptureError("the first frame is not the header")
            pending = calls and not calls[-1].returned
            if pending and ftype != FRAME_RETURN:
                raise CaptureError(f"a frame before the return of call {calls[-1].sequence}")
            if out.end_calls is not None:
                raise CaptureError("a frame after the session's end")
            if out.next is not None:
                raise CaptureError("a frame after the next segment's name")
            if ftype == FRAME_CALL:
                k = _call(c, version, last)
                frame.item = k
                calls.append(k)
                if version == WHOLE:
                    _return(c, WHOLE, k)
                    _keep_arrays(k, last)
            elif ftype == FRAME_RETURN:
                # Part of its call's frame, which it follows at once.
                if not pending:
                    raise CaptureError("a return frame without its call")
                _return(c, version, calls[-1])
                _keep_arrays(calls[-1], last)
                if not c.done():
                    raise CaptureError("bytes after the frame's last field")
                frames[-1].size += frame.size
                at += frame.size
                continue
            elif ftype == FRAME_HEADER:
                if out.header is not None:
                    raise CaptureError("a second header")
                out.header = frame.item = _header(c)
                version = out.header.version
            elif ftype == FRAME_IMAGE:
                frame.item = _image(c)
            elif ftype == FRAME_RELEASE:
                frame.item = (c.u8(), c.u32())
            elif ftype == FRAME_NOTE:
                frame.item = c.text()
            elif ftype == FRAME_END:
                count = c.u64()
                after = last_sequence(calls)
                if after != 0 and count != after:
                    raise CaptureError(f"an end frame of {count} calls after call {after}")
                out.end_calls = frame.item = count
            elif ftype == FRAME_NEXT:
                number = c.u32()
                name = c.take(c.end - c.at)
                if number < 2:
                    raise CaptureError(f"a next segment numbered {number}")
                if not segment_name_valid(name):
                    raise CaptureError(f"a next segment named '{_shown_name(name)}', not a file "
                                       "name of the capture's directory")
                out.next = frame.item = (number, name)
            else:
                raise CaptureError(f"unknown frame type {ftype}")
            if not c.done():
                raise CaptureError("bytes after the frame's last field")
        except CaptureError as e:
            if not frames:
                raise
            # A damaged frame leaves the calls as the frames before it made them.
            if ftype == FRAME_CALL and calls and calls[-1] is frame.item:
                calls.pop()
            elif ftype == FRAME_RETURN and pending:
                _unreturn(calls[-1])
            out.torn_tail = TornTail(at, size - at, "a damaged frame: " + str(e), path)
            break
        frames.append(frame)
        at += frame.size
    if not frames:
        raise CaptureError("the capture has no whole header")
    _drop_torn_call(out)
    return out


def _unreturn(k):
    k.duration_ns, k.returned = 0, False
    k.raw_result, k.library, k.arrays_out, k.fp_state = (0, None), [], [], None


def _drop_torn_call(out):
    # A call whose return frame is the torn tail returned: the host ended while it wrote what
    # the call did. The call is part of the tail then, its two frames taken as one.
    t = out.torn_tail
    if t is None or not out.calls or out.calls[-1].returned:
        return
    f = out.frames[-1]
    if t.reason.startswith("a frame of "):
        whole = f.size + int(t.reason[11:].split(" ")[0])
        t.reason = f"a frame of {whole} bytes cut short after {t.bytes + f.size} of them"
    t.bytes += t.offset - f.offset
    t.offset = f.offset
    out.calls.pop()
    out.frames.pop()
