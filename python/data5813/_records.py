"""The capture format's numbers and what a capture holds (a header, calls, writes, arrays,
a torn tail), as data5813.capture gives them."""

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
    __slots__ = ("offset", "bytes", "reason", "file")

    def __init__(self, offset, size, reason, file=None):
        self.offset, self.bytes, self.reason, self.file = offset, size, reason, file

    def __str__(self):
        return f"torn tail at byte {self.offset}: {self.bytes} bytes skipped ({self.reason})"

    __repr__ = __str__
