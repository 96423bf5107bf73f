"""How the capture's values, regions and writes read: the texts `d5813 capture dump` gives."""

import math
import struct

from ._table import D5813_EVENT_ENTRY_SIZE, D5813_MAX_EVENTS, RECORD_FIELDS

_EVENT_BASE = 1024  # entry k at 1024 + 152 k, k from 1
_EVENT_FIRST = _EVENT_BASE + D5813_EVENT_ENTRY_SIZE
_EVENT_END = _EVENT_BASE + D5813_EVENT_ENTRY_SIZE * (D5813_MAX_EVENTS + 1)
_TYPED = {"i16*", "i32*", "f64*", "ptr*", "f64**"}
_MIX_NAMES = ("trace_no", "event_no", "mix_no")


def shown_text(raw):
    """A text of the file (bytes) as the readers show it: bytes that are not UTF-8, and
    control characters, as \\xNN."""
    out = []
    i, n = 0, len(raw)
    while i < n:
        c = raw[i]
        size = 0
        if 0x20 <= c < 0x7F:
            size = 1
        elif 0xC2 <= c <= 0xDF:
            size = 2
        elif 0xE0 <= c <= 0xEF:
            size = 3
        elif 0xF0 <= c <= 0xF4:
            size = 4
        if size > 1:
            if i + size > n:
                size = 0
            else:
                lo = 0xA0 if c == 0xE0 else 0x90 if c == 0xF0 else 0x80
                hi = 0x9F if c == 0xED else 0x8F if c == 0xF4 else 0xBF
                if not lo <= raw[i + 1] <= hi:
                    size = 0
                for k in range(2, size):
                    if not 0x80 <= raw[i + k] <= 0xBF:
                        size = 0
                        break
        if size == 0:
            out.append("\\x%02x" % c)
            i += 1
            continue
        out.append(raw[i:i + size].decode("utf-8"))
        i += size
    return "".join(out)


def region_name(kind, index):
    if kind == 0:
        return "null"
    if kind == 1:
        return f"record#{index}"
    if kind == 2:
        return "mixeventtable"
    if kind == 3:
        return "graph_data"
    if kind == 4:
        return "sa_matrix"
    if kind == 5:
        return f"autowork[{index}]"
    if kind == 6:
        return f"capa#{index}"
    return f"region{kind}#{index}"


def ref_text(ref):
    if ref.kind == 0:
        return "null"
    if ref.kind == 7:
        return f"host:0x{ref.raw:x}"
    s = region_name(ref.kind, ref.index)
    return s + f"+{ref.offset}" if ref.offset else s


def real_exact(x):
    """The shortest text that reads back as x, fixed or scientific as C++'s to_chars picks."""
    if math.isnan(x):
        return "-nan" if math.copysign(1.0, x) < 0 else "nan"
    if math.isinf(x):
        return "inf" if x > 0 else "-inf"
    r = repr(x)
    sign = "-" if r.startswith("-") else ""
    mantissa, _, exp = r.lstrip("-").partition("e")
    whole, _, frac = mantissa.partition(".")
    digits = whole + frac
    # x = 0.DIGITS * 10**point
    point = len(whole) + (int(exp) if exp else 0)
    stripped = digits.lstrip("0")
    point -= len(digits) - len(stripped)
    digits = stripped.rstrip("0")
    if not digits:
        return sign + "0"
    if point <= 0:
        fixed = "0." + "0" * -point + digits
    elif point >= len(digits):
        fixed = str(int(abs(x)))  # an integer's exact digits, as to_chars writes them
    else:
        fixed = digits[:point] + "." + digits[point:]
    e = point - 1
    sci = digits[0] + ("." + digits[1:] if len(digits) > 1 else "") + (
        "e%s%02d" % ("-" if e < 0 else "+", abs(e)))
    return sign + (fixed if len(fixed) <= len(sci) else sci)


def json_real(x):
    if math.isnan(x):
        return "nan"
    if math.isinf(x):
        return "inf" if x > 0 else "-inf"
    return x


def value_json(value, type_):
    """An argument or result as the dump's JSON gives it."""
    kind, v = value
    if kind == 1:
        if type_ == "i16":
            v &= 0xFFFF
            return v - 0x10000 if v & 0x8000 else v
        return v - 0x100000000 if v & 0x80000000 else v
    if kind == 2:
        return json_real(struct.unpack("<d", struct.pack("<Q", v))[0])
    if kind == 3:
        return ref_text(v)
    return None


def array_argument_text(a, type_):
    s = "array:" + (type_[:-1] if type_ in _TYPED else "byte") + "["
    if a.first == 0:
        return s + f"{a.elements}]"
    return s + f"{a.first}..{a.first + a.elements - (1 if a.elements else 0)}]"


def hex_bytes(data, limit=32):
    s = " ".join("%02x" % b for b in data[:limit])
    return s + " ..." if len(data) > limit else s


def _signed(record, offset, size):
    return struct.unpack_from("<h" if size == 2 else "<i", record, offset)[0]


def _field_value(field, record):
    name, offset, size, shown = field
    if offset + size > len(record):
        return "(beyond the image)"
    if shown == "int":
        return str(_signed(record, offset, size))
    if shown == "address":
        return "0x%08x" % struct.unpack_from("<I", record, offset)[0]
    return hex_bytes(record[offset:offset + size], 16)


def _record_items(now, before, offset, length):
    out = []
    end = min(offset + length, len(now))
    at = offset

    def raw(lo, hi, where):
        was = hex_bytes(before[lo:hi]) if before is not None and hi <= len(before) else ""
        out.append((where, hex_bytes(now[lo:hi]), was))

    while at < end:
        hit = None
        for f in RECORD_FIELDS:
            if f[1] <= at < f[1] + f[2]:
                hit = f
        if hit:
            out.append((f"{hit[0]}@{hit[1]}", _field_value(hit, now),
                        _field_value(hit, before) if before is not None else ""))
            at = hit[1] + hit[2]
            continue
        if _EVENT_FIRST <= at < _EVENT_END:
            k = (at - _EVENT_BASE) // D5813_EVENT_ENTRY_SIZE
            entry = _EVENT_BASE + k * D5813_EVENT_ENTRY_SIZE
            name = f"eventtbl[{k}]"
            if at < entry + 2:
                was = str(_signed(before, entry, 2)) if (
                    before is not None and entry + 2 <= len(before)) else ""
                out.append((f"{name}.event_no@{entry}", str(_signed(now, entry, 2)), was))
                at = entry + 2
            else:
                to = min(end, entry + D5813_EVENT_ENTRY_SIZE)
                raw(at, to, f"{name}.data+{at - entry - 2}@{at}")
                at = to
            continue
        to = end
        for f in RECORD_FIELDS:
            if f[1] > at:
                to = min(to, f[1])
        if at < _EVENT_FIRST:
            to = min(to, _EVENT_FIRST)
        raw(at, to, f"+{at}")
        at = to
    return out


def _cells(offset, data, now, before, first, size, name, show):
    out = []
    end = offset + len(data)
    if offset < first:
        out.append(("+0", hex_bytes(data[:first - offset]), ""))
        at = first
    else:
        at = first + (offset - first) // size * size
    while at < end and at + size <= len(now):
        out.append((name(at), show(now, at), show(before, at) if before is not None else ""))
        at += size
    return out


def _graph(b, at):
    return real_exact(struct.unpack_from("<d", b, at)[0])


def _items(kind, offset, data, now, before):
    if now is None:
        return [(f"+{offset}", hex_bytes(data), "")]
    if kind == 1:
        return _record_items(now, before, offset, len(data))
    if kind == 2:
        if offset < 2:
            out = [("mix_count", str(_signed(now, 0, 2)),
                    str(_signed(before, 0, 2)) if before is not None else "")]
            if offset + len(data) > 2:
                out += _items(kind, 2, data[2 - offset:], now, before)
            return out
        return _cells(offset, data, now, before, 2, 2,
                      lambda at: f"entry[{(at - 2) // 6}].{_MIX_NAMES[(at - 2) % 6 // 2]}",
                      lambda b, at: str(_signed(b, at, 2)))
    if kind == 3:
        return _cells(offset, data, now, before, 0, 8, lambda at: f"graph_data[{at // 8}]",
                      _graph)
    if kind == 5:
        return _cells(offset, data, now, before, 0, 4, lambda at: f"word[{at // 4}]",
                      lambda b, at: str(_signed(b, at, 4)))
    was = hex_bytes(before[offset:offset + len(data)]) if (
        before is not None and offset + len(data) <= len(before)) else ""
    return [(f"+{offset}", hex_bytes(data), was)]


def named_runs(runs, memory, write):
    """Each run applied to the memory in turn, as a write (the class write) naming the fields
    it changed."""
    if not runs:
        return []
    writes = []
    for kind, index, offset, data in runs:
        region = memory.get((kind, index))
        before = None
        if region is not None:
            before = bytes(region)
            if data and offset <= len(region) and len(data) <= len(region) - offset:
                region[offset:offset + len(data)] = data
        fields = [item for item in _items(kind, offset, data, region, before)
                  if item[1] != item[2]]
        writes.append(write(region_name(kind, index), offset, data, fields))
    return writes
