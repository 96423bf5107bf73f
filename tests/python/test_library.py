"""The package's bindings: every export by its name, the header's layouts, records kept alive."""

import ctypes
import gc
import os
import re
import weakref

import pytest

import data5813
from conftest import build_file


def c_layout():
    """The header's layouts as the C compiler sees them (tests/language_bindings/layout.c)."""
    fields, sizes = {}, {}
    with open(build_file("D5813_PY_LAYOUT"), encoding="ascii") as f:
        for line in f:
            words = line.split()
            if words[0] == "field":
                fields[(words[1], words[2])] = (int(words[3]), int(words[4]))
            elif words[0] == "size":
                sizes[words[1]] = int(words[2])
    return fields, sizes


STRUCTS = {"d5813_event_entry": data5813.EventEntry, "d5813_mix_entry": data5813.MixEntry,
           "d5813_mix_table": data5813.MixTable, "d5813_trace_record": data5813.TraceRecord,
           "d5813_capa_table": data5813.CapaTable}


def test_structures_match_the_c_compiler():
    fields, sizes = c_layout()
    assert set(sizes) == set(STRUCTS)
    for (struct, name), (offset, size) in fields.items():
        member = getattr(STRUCTS[struct], name)
        assert (member.offset, member.size) == (offset, size), f"{struct}.{name}"
    for struct, size in sizes.items():
        assert ctypes.sizeof(STRUCTS[struct]) == size, struct
    # The library touches the record up to wdmMark; C rounds the struct up past it.
    assert data5813.TraceRecord.wdmMark.offset + 2 == data5813.D5813_RECORD_MIN_SIZE


def test_table_fields_are_the_records():
    record = data5813.TraceRecord
    for row in data5813.EXPORTS:
        if row[9]:
            name, offset, _ = row[9]
            assert getattr(record, name).offset == offset, row[1]


def test_every_export_is_bound(lib):
    assert lib.missing == []
    assert len(lib.exports) == len(data5813.EXPORTS)
    assert lib.d5813_version() == data5813.DATA5813_VERSION
    # Twins: the host's export name of the mixed event table and this library's.
    assert lib.d_mixeventtable() == lib.d_mixeventtable_named() is not None
    assert lib.export("_d2_mark_ast@12") is lib.d2_mark_ast
    # A name that is one row's key and another's export name is the key's.
    assert lib.export("d_mixeventnum") is lib.d_mixeventnum
    assert lib.export("_d_mixeventnum@0") is lib.d_mixeventtable
    assert lib.export("d_mixeventtable") is lib.d_mixeventtable


def test_accessors_through_registered_records(lib, records):
    records[2].mark_ast = 123456
    assert lib.d2_mark_ast(2, 0, data5813.D5813_READ) == 123456
    assert lib.d2_mark_ast(2, -7, data5813.D5813_WRITE) == 2  # a write returns the slot
    assert records[2].mark_ast == -7
    # A 16-bit value in its 32-bit place: the high half does not count.
    assert lib.d2_unittype(0x10001, 0x7FFF0003, 0x20001) == 1
    assert records[1].unittype == 3
    assert lib.d2_unittype(1, 0, data5813.D5813_READ) == 3
    # 16-bit results are ints of the register's low half, negative ones too.
    records[1].unittype = -2
    assert lib.d2_unittype(1, 0, data5813.D5813_READ) == -2
    assert lib.d_comdata(3) == ctypes.addressof(records[3])
    assert lib.d_comdata(9) is None  # a null pointer


def test_a_registered_record_lives_while_its_slot_holds_it():
    lib = data5813.Library(build_file("D5813_PY_LIBRARY"))
    record = data5813.TraceRecord()
    record.mcond_wavelen = 1625
    gone = weakref.ref(record)
    lib.d_SetAddr5813(3, record, None, None)
    del record
    gc.collect()
    assert gone() is not None
    assert lib.d2_mcond_wavelen(3, 0, data5813.D5813_READ) == 1625
    lib.d_SetAddr5813(3, None, None, None)
    gc.collect()
    assert gone() is None
    lib.d_SetCapaAddr5813(None)
    capa = data5813.CapaTable()
    kept = weakref.ref(capa)
    assert lib.d_SetCapaAddr5813(capa) == ctypes.addressof(capa)
    del capa
    gc.collect()
    assert kept() is not None
    assert lib.d_SetCapaAddr5813(None) is None
    gc.collect()
    assert kept() is None


def test_a_missing_export_fails_when_called_not_when_loaded():
    lib = data5813.Library(build_file("D5813_PY_MUTANT"))  # lacks _d_att2@4
    assert lib.missing == ["d_att2"]
    assert not lib.d_att2.available
    assert lib.d_ini_commem() == 0
    with pytest.raises(data5813.MissingExport, match=r"no export d_att2 \(d_att2, ordinal 36\)"):
        lib.d_att2(0)
    assert lib.d_att1(0) is None  # its neighbour binds and runs


def test_wrong_calls_are_refused(lib):
    with pytest.raises(TypeError, match="takes 3 arguments, 1 given"):
        lib.d2_mark_ast(0)
    with pytest.raises(ctypes.ArgumentError):
        lib.d_SetAddr5813(0, "record", None, None)
    with pytest.raises(KeyError):
        lib.export("d_no_such_export")


def test_generator_refuses_a_stale_module_and_a_wrong_layout(work, capsys):
    import python_table as gen_python
    source = gen_python.generate()
    with open(gen_python.OUT_FILE, encoding="utf-8") as f:
        assert f.read() == source
    text, _, structs = gen_python.gen_bindings.read_header()
    gen_python.check_structures(source, text, structs)
    # A header whose layout check puts a field elsewhere than its members do.
    moved = text.replace("D5813_CHECK_FIELD(d5813_trace_record, ior, 26720)",
                         "D5813_CHECK_FIELD(d5813_trace_record, ior, 26724)")
    assert moved != text
    with pytest.raises(ValueError, match=r"TraceRecord.ior at 26720, the header's at 26724"):
        gen_python.check_structures(source, moved, structs)
    # A module on disk that differs: --check names the command that regenerates it.
    stale = source.replace("TABLE_HASH = ", "TABLE_HASH = 1 + ")
    saved = gen_python.OUT_FILE
    try:
        gen_python.OUT_FILE = os.path.join(work, "_table.py")
        with open(gen_python.OUT_FILE, "w", encoding="utf-8") as f:
            f.write(stale)
        assert gen_python.main(["--check"]) == 1
        assert "_table.py is out of date; run python3 tools/regenerate.py" in capsys.readouterr().err
    finally:
        os.remove(gen_python.OUT_FILE)
        gen_python.OUT_FILE = saved


def test_32_bit_windows_binds_the_decorated_names(monkeypatch):
    # A stand-in for a 32-bit DLL, which exports _name@N only: the name each row binds by.
    class Function:
        pass

    class Dll:
        def __init__(self, path):
            self.path = path

        def __getattr__(self, name):
            if re.fullmatch(r"_\w+@\d+", name) and name != "_d_att2@4":
                return Function()
            raise AttributeError(name)

    monkeypatch.setattr(ctypes, "WinDLL", Dll, raising=False)
    lib = data5813.Library("DATA5813.dll", stdcall=True)
    assert lib.d2_mark_ast.name == "_d2_mark_ast@12"
    assert lib.d_SetAddr5813.name == "_d_SetAddr5813@16"
    # The host's name of the mixed event table, and this library's second one.
    assert lib.d_mixeventtable.name == "_d_mixeventnum@0"
    assert lib.d_mixeventtable_named.name == "_d_mixeventtable@0"
    assert lib.missing == ["d_att2"]
    with pytest.raises(data5813.MissingExport, match="no export _d_att2@4"):
        lib.d_att2(0)
