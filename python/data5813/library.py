"""Loading a DATA5813 library and binding every export of its table."""

import ctypes
import sys

from ._table import EXPORTS


def row_named(name):
    """The table row of an export by its key, C name, decorated name or export name, in that
    order (the host's d_mixeventnum@0 export is the C function d_mixeventtable); None if none."""
    for column in (1, 4, 3, 2):
        for row in EXPORTS:
            if row[column] == name:
                return row
    return None


class MissingExport(RuntimeError):
    """Raised when an export the library lacks is called (not when the library is loaded)."""


class _Address:
    """A pointer argument: None (null), an int address, or any ctypes object (its address)."""

    @classmethod
    def from_param(cls, value):
        if value is None:
            return None
        if isinstance(value, int):
            return ctypes.c_void_p(value)
        if isinstance(value, (ctypes._Pointer, ctypes.c_void_p)):
            return value
        if isinstance(value, (ctypes.Structure, ctypes.Array, ctypes._SimpleCData)):
            return ctypes.byref(value)
        raise TypeError(f"an address: None, an int or a ctypes object, not {type(value).__name__}")


_ARGUMENTS = {
    "i16": ctypes.c_int32,  # a 16-bit value in a 32-bit place: only the low 16 bits count
    "i32": ctypes.c_int32,
    "f64": ctypes.c_double,
    "ptr": _Address,
    "cptr": _Address,
    "i16*": ctypes.POINTER(ctypes.c_int16),
    "i32*": ctypes.POINTER(ctypes.c_int32),
    "f64*": ctypes.POINTER(ctypes.c_double),
    "f64**": ctypes.POINTER(ctypes.POINTER(ctypes.c_double)),
    "ptr*": ctypes.POINTER(ctypes.c_void_p),
}
_RESULTS = {"void": None, "i16": ctypes.c_int16, "i32": ctypes.c_int32, "f64": ctypes.c_double,
            "ptr": ctypes.c_void_p, "cptr": ctypes.c_void_p}


class Export:
    """One export of the table, bound by its name in the library (or missing there)."""

    def __init__(self, library, row, name, function):
        (self.ordinal, self.key, self.export, self.decorated, self.c_name, self.function_name,
         self.family, self.result, arguments, self.field) = row
        self.arguments = tuple(a[0] for a in arguments)
        self.types = tuple(a[1] for a in arguments)
        self.name = name  # the name it is bound by in this library
        self._library = library
        self._function = function
        if function is not None:
            function.argtypes = [_ARGUMENTS[t] for t in self.types]
            function.restype = _RESULTS[self.result]

    @property
    def available(self):
        return self._function is not None

    def __call__(self, *args):
        if self._function is None:
            raise MissingExport(f"{self._library.path}: no export {self.name} "
                                f"({self.key}, ordinal {self.ordinal})")
        if len(args) != len(self.arguments):
            raise TypeError(f"{self.key}({', '.join(self.arguments)}) takes {len(self.arguments)} "
                            f"arguments, {len(args)} given")
        result = self._function(*args)
        self._library._keep(self.key, args)
        return result

    def __repr__(self):
        state = "" if self.available else ", missing"
        return f"<data5813 export {self.name} ({self.key}, ordinal {self.ordinal}{state})>"


class Library:
    """A DATA5813 library, this one or another, with every export of the table as an attribute.

    On 32-bit Windows the exports are stdcall and bound by their decorated names (_name@N);
    elsewhere they are bound by their C names. An export the library lacks is an attribute all
    the same, which raises MissingExport when called, as a host built against fewer exports
    would see."""

    def __init__(self, path, stdcall=None):
        self.path = str(path)
        if stdcall is None:
            stdcall = sys.platform == "win32" and ctypes.sizeof(ctypes.c_void_p) == 4
        self.stdcall = stdcall
        if stdcall and not hasattr(ctypes, "WinDLL"):
            raise OSError(f"{self.path}: a stdcall library loads on Windows only")
        loader = ctypes.WinDLL if stdcall else ctypes.CDLL
        self._dll = loader(self.path)
        self._records = {}  # slot -> (record, logdata, lindata): what the library may read
        self._capa = None
        self.exports = {}
        for row in EXPORTS:
            name = row[3] if stdcall else row[4]
            try:
                function = getattr(self._dll, name)
            except AttributeError:
                function = None
            export = Export(self, row, name, function)
            self.exports[export.key] = export
            setattr(self, export.key, export)

    def export(self, name):
        """An export by its key, C name, export name or decorated name."""
        row = row_named(name)
        if row is None:
            raise KeyError(f"no export named {name!r} in the table")
        return self.exports[row[1]]

    @property
    def missing(self):
        """The keys of the exports this library lacks."""
        return [k for k, e in self.exports.items() if not e.available]

    def _keep(self, key, args):
        # A registered record (and the capability table) stays referenced for as long as the
        # library may read it: until its slot is registered again, or another table is.
        if key == "d_SetAddr5813":
            slot = args[0]
            if args[1] is None:
                self._records.pop(slot, None)
            else:
                self._records[slot] = tuple(args[1:])
        elif key == "d_SetCapaAddr5813":
            self._capa = args[0]

    def __repr__(self):
        return f"<data5813.Library {self.path}>"
