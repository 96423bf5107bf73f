#!/usr/bin/env python3
"""What a contributor meets on the way: the table's reader names the ordinal
a row should have and the row, gives the test-only row the next free
ordinal, and a stale generated file is named with the regenerate command."""

import contextlib
import io
import os
import pathlib
import re
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools"))
import export_table  # noqa: E402
import generated  # noqa: E402

TABLE = (ROOT / "src" / "exports.table").read_text(encoding="ascii")
LAST = max(int(m.group(1)) for m in re.finditer(r"^(\d+)\s*\|", TABLE, re.M))
ROW = "{} | d2_table_test | = | = | = | accessors | i32 | slot:i16:slot value:i32:v32 set:i16:set | -\n"


def with_row(ordinal):
    """The table with a new accessor row after its last numbered row."""
    lines = TABLE.splitlines(keepends=True)
    last = max(i for i, line in enumerate(lines) if re.match(r"^\d+\s*\|", line))
    lines.insert(last + 1, ROW.format(ordinal))
    return "".join(lines)


class TableMessages(unittest.TestCase):
    def read(self, text, extra=False):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "exports.table")
            with open(path, "w", encoding="ascii") as f:
                f.write(text)
            return export_table.read(path, extra=extra)

    def test_a_row_at_the_next_free_ordinal_is_read(self):
        rows = self.read(with_row(LAST + 1))
        self.assertEqual((rows[-1].key, rows[-1].ordinal, rows[-1].decorated),
                         ("d2_table_test", LAST + 1, "_d2_table_test@12"))

    def test_a_wrong_ordinal_is_named_with_the_one_expected(self):
        cases = [
            (LAST + 2, f"d2_table_test has ordinal {LAST + 2}, the next free ordinal is {LAST + 1}"),
            (LAST + 10, f"d2_table_test has ordinal {LAST + 10}, the next free ordinal is {LAST + 1}"),
            (LAST, f"ordinal {LAST} of d2_table_test is taken by"),
            (1, "ordinal 1 of "),
        ]
        for ordinal, message in cases:
            with self.subTest(ordinal=ordinal):
                with self.assertRaises(ValueError) as e:
                    self.read(with_row(ordinal))
                self.assertIn(message, str(e.exception))

    def test_the_test_only_row_takes_the_next_free_ordinal_of_the_build(self):
        for text, expected in ((TABLE, LAST + 1), (with_row(LAST + 1), LAST + 2)):
            with self.subTest(expected=expected):
                rows = self.read(text, extra=True)
                probe = [r for r in rows if r.family == "extra"]
                self.assertEqual([r.ordinal for r in probe], [expected])
                self.assertEqual(rows[-1].key, "d5813_extra_probe")
                self.assertNotIn("d5813_extra_probe", [r.key for r in self.read(text)])

    def test_only_a_test_only_row_may_leave_its_ordinal_to_the_build(self):
        with self.assertRaises(ValueError) as e:
            self.read(with_row("+"))
        self.assertIn("only a test-only row", str(e.exception))

    def test_a_malformed_argument_is_refused_with_the_row(self):
        cases = [
            ("slot:i16", "is not name:type:role"),
            ("slot:i16:place", "unknown role"),
            ("slot:u8:slot", "unknown type"),
            ("a:i32*:array=i32*m", "not an earlier count argument"),
            ("n:i32:v32 a:i32*:array=i32*n", "not an earlier count argument"),
            ("a:i32*:array=i32*n n:i32:count", "not an earlier count argument"),
            ("a:i32*:array=char*4", "is not array=T*N"),
            ("a:i32*:array=i32", "is not array=T*N"),
            ("a:i32*:array=i32*0", "a fixed count runs from 1"),
            ("b:ptr:buffer=0", "a fixed count runs from 1"),
            ("b:ptr:buffer", "is not buffer=N"),
            ("s:i16:slot=3", "a detail its role does not take"),
            ("p:ptr:slot", "its role does not fit its type"),
            ("v:i32:array=i32*2", "its role does not fit its type"),
            ("r:i32:real", "a real that is not f64"),
            ("s:i16:slot s:i16:set", "share a name"),
        ]
        for arguments, message in cases:
            with self.subTest(arguments=arguments):
                row = f"{LAST + 1} | d2_table_test | = | = | = | common | i32 | {arguments} | -\n"
                with self.assertRaises(ValueError) as e:
                    self.read(TABLE + row)
                self.assertIn(message, str(e.exception))
                self.assertIn("exports.table:", str(e.exception))

    def test_arguments_are_generated_as_data(self):
        row = (f"{LAST + 1} | d2_table_test | = | = | = | common | i32 | mode:i32:mode n:i32:count "
               "e:ptr*:array=ptr*n v:i32*:array=i32*n b:ptr:buffer=64 d:f64*:array=f64*4 c:f64**:cell | -\n")
        header = export_table.export_arguments_h(self.read(TABLE + row))
        self.assertIn('inline constexpr Argument arguments_of_d2_table_test[] = {\n'
                      '    {Type::i32, Role::mode, false, Element::none, 0, -1},  // mode\n'
                      '    {Type::i32, Role::count, false, Element::none, 0, -1},  // n\n'
                      '    {Type::ptr_ptr, Role::array, true, Element::ptr, 0, 1},  // e\n'
                      '    {Type::i32_ptr, Role::array, true, Element::i32, 0, 1},  // v\n'
                      '    {Type::ptr, Role::buffer, true, Element::none, 64, -1},  // b\n'
                      '    {Type::f64_ptr, Role::array, true, Element::f64, 4, -1},  // d\n'
                      '    {Type::f64_ptr_ptr, Role::cell, true, Element::none, 0, -1},  // c\n'
                      '};\n', header)
        self.assertIn('inline constexpr Text argument_texts_of_d2_table_test[] = {\n'
                      '    {"mode", "i32", "mode"},\n    {"n", "i32", "count"},\n'
                      '    {"e", "ptr*", "array=ptr*n"},\n    {"v", "i32*", "array=i32*n"},\n'
                      '    {"b", "ptr", "buffer=64"},\n    {"d", "f64*", "array=f64*4"},\n'
                      '    {"c", "f64**", "cell"},\n};\n', header)
        self.assertIn("inline constexpr Arguments of_d2_table_test = {arguments_of_d2_table_test, 7};", header)
        self.assertIn("inline constexpr Arguments of_d2_Mixeventnum = {nullptr, 0};", header)

    def test_a_stale_generated_file_is_named_with_the_regenerate_command(self):
        err = io.StringIO()
        with contextlib.redirect_stderr(err):
            rc = generated.main("gen_test", lambda: {"src/exports.table": TABLE + "# changed\n"}, ["--check"])
        self.assertEqual(rc, 1)
        self.assertIn("src/exports.table is out of date; run python3 tools/regenerate.py", err.getvalue())
        self.assertEqual((ROOT / "src" / "exports.table").read_text(encoding="ascii"), TABLE)
        with contextlib.redirect_stderr(io.StringIO()):
            self.assertEqual(generated.main("gen_test", lambda: {"src/exports.table": TABLE}, ["--check"]), 0)


if __name__ == "__main__":
    unittest.main()
