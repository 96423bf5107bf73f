"""The package's capture reader against the d5813 program's: committed captures, a host session
of our own, crafted and cut files, and captures in segments."""

import glob
import os
import re
import shutil
import struct

import pytest

import crafted_captures
from conftest import ROOT, capture_session, dump_json
from data5813 import capture

COMMITTED = sorted(glob.glob(os.path.join(ROOT, "tests", "**", "*.d5813cap"), recursive=True)
                   + glob.glob(os.path.join(ROOT, "docs", "**", "*.d5813cap"), recursive=True))


@pytest.fixture(scope="module")
def session(work):
    return capture_session(work, "session.d5813cap")


def test_there_are_committed_captures():
    assert len(COMMITTED) >= 2, COMMITTED


@pytest.mark.parametrize("path", COMMITTED, ids=os.path.basename)
def test_committed_capture_reads_as_the_dump(d5813, path):
    assert capture.open(path).dump() == dump_json(d5813, path)


def test_host_session_reads_as_the_dump(d5813, session):
    cap = capture.open(session)
    assert cap.dump() == dump_json(d5813, session)
    assert cap.header.word_size == 8 and cap.header.table_matches
    assert cap.header.real_loaded and cap.torn_tail is None
    calls = list(cap.calls())
    assert [k.sequence for k in calls] == list(range(1, len(calls) + 1))
    assert {k.thread for k in calls} == {1, 2}
    wavelengths = [k.result for k in cap.calls("d2_mcond_wavelen")]
    assert wavelengths == [1310, 1550, 1625, 1650] * 3
    # The host's writes by named field, before the call that reads them.
    first = next(cap.calls("_d2_mcond_wavelen@12"))
    assert ("mcond_wavelen@668", "1310", "0") in first.host_writes[0].fields
    # A linked field: the library writes it into every record.
    smpres = next(cap.calls("d2_mn_smpres"))
    assert [(w.region, w.fields) for w in smpres.library_writes] == [
        (f"record#{i}", [("mn_smpres@1000", "200", "0")]) for i in range(4)]
    scales = next(cap.calls("d2_distrange"))
    assert scales.arguments == [1000000, "array:i32[17]"]
    assert scales.named_arguments == {"range": 1000000, "scales": "array:i32[17]"}


def test_rows_are_plain_dicts(session):
    rows = capture.open(session).to_rows()
    assert all(type(r) is dict for r in rows)
    assert all(type(v) in (int, float, str, bool, type(None)) for r in rows for v in r.values())
    marks = [r for r in rows if r["key"] == "d2_mark_ast"]
    assert [r["arg_value"] for r in marks][:4] == [0, -1, 2, -3]
    assert marks[5]["lib.record#1.mark_ast@26872"] == "-1001"


@pytest.mark.parametrize("name", sorted(crafted_captures.FILES))
def test_crafted_file_reads_as_the_dump(d5813, work, name):
    data, kind, reason = crafted_captures.FILES[name]
    path = os.path.join(work, name + ".d5813cap")
    with open(path, "wb") as f:
        f.write(data)
    if kind == "bad":
        with pytest.raises(capture.CaptureError, match=reason):
            capture.open(path)
        return
    got = capture.open(path).dump()
    assert got == dump_json(d5813, path)
    if kind == "torn":
        assert re.search(f"({reason})$", got["torn_tail"]["reason"])
    else:
        assert got["torn_tail"] is None


def frame_ends(path):
    """Where each frame of a capture ends."""
    with open(path, "rb") as f:
        data = f.read()
    at, ends = 8, []
    while at + 4 <= len(data):
        at += 8 + struct.unpack_from("<I", data, at)[0]
        ends.append(at)
    return data, ends


def test_torn_captures_read_as_the_dump(d5813, work, session):
    # Cut at each frame's end, one byte either side of it, and halfway into it: inside a call's
    # return frame, between a call and its return, inside images and headers.
    for source in COMMITTED[:1] + [session]:
        data, ends = frame_ends(source)
        cuts = set()
        for lo, hi in zip([8] + ends, ends):
            cuts.update({lo + 1, lo + 3, (lo + hi) // 2, hi - 1, hi})
        cuts = sorted(c for c in cuts if 8 < c < len(data))[::4]
        for cut in cuts:
            path = os.path.join(work, f"cut-{cut}.d5813cap")
            with open(path, "wb") as f:
                f.write(data[:cut])
            want, refused = dump_json(d5813, path, refused=True)
            if want is None:  # no whole header: no capture, to either reader
                with pytest.raises(capture.CaptureError) as e:
                    capture.open(path)
                assert refused.endswith(f"{path}: {e.value}")
            else:
                assert capture.open(path).dump() == want, f"{source} cut at {cut}"
            os.remove(path)


def test_a_flipped_byte_is_a_torn_tail(d5813, work, session):
    data, ends = frame_ends(session)
    damaged = bytearray(data)
    damaged[ends[20] + 6] ^= 0x40
    path = os.path.join(work, "flipped.d5813cap")
    with open(path, "wb") as f:
        f.write(damaged)
    cap = capture.open(path)
    assert cap.dump() == dump_json(d5813, path)
    # The frame is a call's return: the call goes with it into the tail.
    t = cap.torn_tail
    assert t.offset == ends[19] and t.offset + t.bytes == len(data)
    assert str(t).endswith("bytes skipped (a frame whose checksum does not match)")


# Segments: frames 7 (end) and 8 (next segment), as the capture library writes them.
def end_frame(calls):
    return crafted_captures.frame(bytes([7]) + struct.pack("<Q", calls))


def next_frame(number, name):
    return crafted_captures.frame(bytes([8]) + struct.pack("<I", number) + name.encode())


def write_segments(work, stem, parts):
    paths = []
    for k, part in enumerate(parts, 1):
        path = os.path.join(work, f"{stem}.d5813cap" if k == 1 else f"{stem}.{k}.d5813cap")
        with open(path, "wb") as f:
            f.write(part)
        paths.append(path)
    return paths


def test_segments_read_in_order(work):
    m, h, call = crafted_captures.MAGIC, crafted_captures.header(), crafted_captures.call
    paths = write_segments(work, "segmented", [
        m + h + call(sequence=1) + call(sequence=2) + next_frame(2, "segmented.2.d5813cap"),
        # A later segment begins as a trimmed capture: a setup call of the session's before.
        m + h + call(sequence=1, flags=1) + call(sequence=3)
        + next_frame(3, "segmented.3.d5813cap"),
        m + h + call(sequence=4) + end_frame(4)])
    cap = capture.open(paths[0])
    assert cap.segments == paths
    assert [k.sequence for k in cap.calls()] == [1, 2, 3, 4]
    assert cap.end_calls == 4 and cap.torn_tail is None
    assert len(cap.dump()["calls"]) == 4
    # A later segment opened by its name is a capture from there on, its setup calls first.
    assert [k.sequence for k in capture.open(paths[2]).calls()] == [4]
    assert [(k.sequence, k.flag_names) for k in capture.open(paths[1]).calls()] == [
        (1, ["setup"]), (3, []), (4, [])]


# Two- and three-file chains, each segment's bytes after the magic: (files, why the reading
# stops before the last, or None). The second segment, when it follows, begins with a setup
# call of the session's before and an image of a region the first one followed already.
H, C, IMG = crafted_captures.header, crafted_captures.call, crafted_captures.image
MIX = 2 + 6 * 32768


def link(stem, number):
    return next_frame(number, f"{stem}.{number}.d5813cap")


CHAINS = {
    "pair": (lambda s: [H() + C() + link(s, 2), H() + C(sequence=2) + end_frame(2)], None),
    "three": (lambda s: [H() + IMG(2, 0, MIX) + C() + link(s, 2),
                         H() + IMG(2, 0, MIX) + C(flags=1) + C(sequence=2) + link(s, 3),
                         H() + IMG(2, 0, MIX) + IMG(4, 0, 3632) + C(sequence=1, flags=1)
                         + C(sequence=3) + end_frame(3)], None),
    "other-session": (lambda s: [H() + C() + link(s, 2), H(process=2) + C(sequence=2)],
                      "its header is not of the same session"),
    "other-format": (lambda s: [H() + C() + link(s, 2), H(version=2) + C(sequence=2)],
                     "its header is not of the same session"),
    "gap": (lambda s: [H() + C() + link(s, 2), H() + C(sequence=5)],
            "its calls begin at call 5, not 2"),
    "skips-a-number": (lambda s: [H() + C() + link(s, 2), H() + C(sequence=2) + link(s, 4)],
                       "it names segment 4 after it"),
    "no-own-call": (lambda s: [H() + C() + link(s, 2), H() + C(flags=1) + link(s, 3)],
                    "it names a next segment and has no call of its own"),
    "missing": (lambda s: [H() + C() + link(s, 2)], "cannot be opened: No such file or directory"),
    "not-a-capture": (lambda s: [H() + C() + link(s, 2), None], "not a capture file (no "
                      "D5813CAP at its start)"),
    "header-cut": (lambda s: [H() + C() + link(s, 2), H()[:-3]], "the capture has no whole "
                   "header"),
    # What ends a segment early is its torn tail: a cut call, an end frame of another count,
    # a frame after the session's end.
    "second-cut": (lambda s: [H() + C() + link(s, 2), H() + C(flags=1) + C(sequence=2)[:-3]],
                   None),
    "end-miscounted": (lambda s: [H() + C() + link(s, 2), H() + C(sequence=2) + end_frame(5)],
                       None),
    "after-the-name": (lambda s: [H() + C() + link(s, 2) + C(sequence=2)], None),
    "after-the-end": (lambda s: [H() + C() + link(s, 2), H() + C(sequence=2) + end_frame(2)
                                 + C(sequence=3)], None),
}


@pytest.mark.parametrize("name", sorted(CHAINS))
def test_crafted_chain_reads_as_the_dump(d5813, work, name):
    parts, problem = CHAINS[name]
    folder = os.path.join(work, "chains")
    os.makedirs(folder, exist_ok=True)
    paths = write_segments(folder, name, [b"" if p is None else crafted_captures.MAGIC + p
                                          for p in parts(name)])
    cap = capture.open(paths[0])
    want = dump_json(d5813, paths[0])
    assert cap.dump() == want
    if problem is None:
        assert cap.segment_problem is None and cap.segments == paths
    else:
        assert cap.segment_problem == f"segment 2, {folder}/{name}.2.d5813cap, {problem}"
        assert cap.segments == paths[:1]
    # Opened by a relative name, the chain's names are relative too.
    assert capture.open(os.path.relpath(paths[0])).dump() == dump_json(
        d5813, os.path.relpath(paths[0]))


def test_segment_torn_and_ended(work):
    m, h, call = crafted_captures.MAGIC, crafted_captures.header(), crafted_captures.call
    second = call(sequence=2)
    paths = write_segments(work, "cut", [m + h + call(sequence=1)
                                         + next_frame(2, "cut.2.d5813cap"),
                                         m + h + second[:-3]])
    cap = capture.open(paths[0])
    assert [k.sequence for k in cap.calls()] == [1]
    t = cap.torn_tail
    assert (t.file, t.segment, t.offset, t.bytes) == (paths[1], paths[1], 8 + len(h),
                                                      len(second) - 3)
    assert t.reason == f"a frame of {len(second)} bytes cut short after {len(second) - 3} of them"
    assert cap.dump()["torn_tail"]["segment"] == paths[1]
    # In the first file, the torn tail names no segment.
    first = capture.open(paths[1])
    assert first.torn_tail.segment is None and "segment" not in first.dump()["torn_tail"]
    paths = write_segments(work, "ended", [m + h + call(sequence=1) + end_frame(2)])
    cap = capture.open(paths[0])
    assert cap.end_calls is None
    assert cap.torn_tail.reason == "a damaged frame: an end frame of 2 calls after call 1"


# Sessions captured in segments by the capture library, against the same session in one file.
@pytest.fixture(scope="module")
def segmented(work):
    folder = os.path.join(work, "segmented")
    os.makedirs(folder)
    whole = capture_session(folder, "whole.d5813cap", 6)
    first = capture_session(folder, "seg.d5813cap", 6, segment=16384)
    return whole, first


def test_segmented_session_reads_as_the_dump(d5813, work, segmented):
    whole, first = segmented
    cap = capture.open(first)
    assert len(cap.segments) >= 3, cap.segments
    assert cap.dump() == dump_json(d5813, first)
    one = capture.open(whole)
    assert cap.end_calls == one.end_calls == len(one) and cap.segment_problem is None
    assert [(k.sequence, k.export) for k in cap.calls()] == [
        (k.sequence, k.export) for k in one.calls()]
    assert cap.dump()["images"] == one.dump()["images"]
    # The same writes named, field by field: only the times differ.
    def untimed(c):
        return [{k: v for k, v in r.items() if not k.endswith("_ns")} for r in c.to_rows()]
    assert untimed(cap) == untimed(one)
    # Each segment opened by its name reads the chain from there on.
    for path in cap.segments[1:]:
        assert capture.open(path).dump() == dump_json(d5813, path)
    # Alone in a folder, a segment names the next it cannot open.
    alone = os.path.join(work, "alone")
    os.makedirs(alone, exist_ok=True)
    shutil.copy(cap.segments[1], alone)
    path = os.path.join(alone, os.path.basename(cap.segments[1]))
    lonely = capture.open(path)
    assert lonely.dump() == dump_json(d5813, path)
    assert lonely.segment_problem.startswith("segment 3, ")
    # Cut inside the last segment, and a middle segment missing.
    last = cap.segments[-1]
    with open(last, "rb") as f:
        data = f.read()
    for cut in (len(data) - 1, len(data) // 2):
        with open(last, "wb") as f:
            f.write(data[:cut])
        assert capture.open(first).dump() == dump_json(d5813, first), cut
    with open(last, "wb") as f:
        f.write(data)
    os.rename(cap.segments[1], cap.segments[1] + ".gone")
    try:
        assert capture.open(first).dump() == dump_json(d5813, first)
    finally:
        os.rename(cap.segments[1] + ".gone", cap.segments[1])
