"""A capture in segments read as one, by the rules of the project's C++ reader: the file asked
for, then each segment its last frame names, in the same directory. A later segment begins
with what the previous one ended in (a header, the images of the regions then followed, the
calls that set the library's state, flagged setup); that beginning is left out, so the calls
are those of one file written whole."""

import builtins
import os

from ._frames import (FRAME_CALL, FRAME_IMAGE, FRAME_RELEASE, CaptureError, Frame,
                      last_sequence, read_file)


def _load(path):
    with builtins.open(path, "rb") as f:
        return f.read()


def _load_segment(path):
    """A later segment's bytes; CaptureError in the C++ reader's words when it cannot be read."""
    if os.path.isdir(path):
        raise CaptureError("a directory, not a file")
    try:
        return _load(path)
    except OSError as e:
        raise CaptureError("cannot be opened: " + (os.strerror(e.errno) if e.errno
                                                    else "a read error"))


def directory_of(path):
    """The directory part of a path, with its separator ("" for a bare name)."""
    seps = "/\\:" if os.name == "nt" else "/"
    end = len(path)
    while end > 0 and path[end - 1] not in seps:
        end -= 1
    return path[:end]


def _follow(live, f):
    if f.type == FRAME_IMAGE:
        live.add((f.item[0], f.item[1]))
    elif f.type == FRAME_RELEASE:
        live.discard(f.item)


def _mismatch(first, seg, next_):
    """Why segment seg, named next_ (number, name), cannot follow the capture; "" when it can."""
    a, b = first.header, seg.header
    if (a.process_id, a.word_size, a.system, a.table_hash, a.version) != (
            b.process_id, b.word_size, b.system, b.table_hash, b.version):
        return "its header is not of the same session"
    if seg.next is not None and seg.next[0] != next_[0] + 1:
        return f"it names segment {seg.next[0]} after it"
    return ""


class Chain:
    """The capture's files read as one: header, frames, calls, the files read, the torn tail,
    the end frame's count and why the reading stopped before the last segment."""

    def __init__(self, path):
        data = _load(path)
        cap = read_file(data, path)
        self.header, self.frames, self.calls = cap.header, cap.frames, cap.calls
        self.torn_tail, self.end_calls, self.next = cap.torn_tail, cap.end_calls, cap.next
        self.segments = [path]
        self.segment_problem = None
        self.file_bytes = cap.size
        if cap.next is not None:
            self._follow_chain(cap, directory_of(os.fsdecode(path)))

    def _follow_chain(self, first, directory):
        live = set()
        for f in self.frames:
            _follow(live, f)
        while self.next is not None and self.torn_tail is None:
            number, name = self.next
            file = directory + os.fsdecode(name)
            which = f"segment {number}, {file}, "
            try:
                seg = read_file(_load_segment(file), file)
            except CaptureError as e:
                self.segment_problem = which + str(e)
                return
            why = _mismatch(first, seg, self.next)
            # Its own calls begin where its beginning ends: at the first call not flagged setup.
            frames = seg.frames
            own = next((i for i in range(1, len(frames)) if frames[i].type == FRAME_CALL
                        and not frames[i].item.flags & 1), len(frames))
            after = last_sequence(self.calls)
            if not why and own < len(frames) and frames[own].item.sequence != after + 1:
                why = f"its calls begin at call {frames[own].item.sequence}, not {after + 1}"
            if not why and own == len(frames) and seg.next is not None:
                why = "it names a next segment and has no call of its own"
            if why:
                self.segment_problem = which + why
                return
            base = self.file_bytes
            for i in range(1, len(frames)):
                f = frames[i]
                # The beginning: the setup calls, and images of regions the previous segment
                # followed already. An image of a region new with the first call is that call's.
                if i < own and (f.type == FRAME_CALL or (
                        f.type == FRAME_IMAGE and (f.item[0], f.item[1]) in live)):
                    continue
                _follow(live, f)
                if f.type == FRAME_CALL:
                    self.calls.append(f.item)
                self.frames.append(Frame(f.type, f.item, f.offset + base, f.size))
            self.file_bytes += seg.size
            self.segments.append(file)
            self.torn_tail = seg.torn_tail
            if self.torn_tail is not None:
                self.torn_tail.segment = file
            self.end_calls, self.next = seg.end_calls, seg.next
