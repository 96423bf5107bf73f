#!/usr/bin/env python3
"""Writes the parts of the documentation made from the export table.

  - the table of this library's additions (ordinals 80 and up), between the
    markers <!-- additions:begin --> and <!-- additions:end --> in whichever
    top-level .md or docs/*.md file holds them: per row the ordinal, the
    decorated export and what it is for. A row's description is kept as the
    file has it; a new row's is the first sentence of its declaration's
    comment in include/data5813.h.
  - the export count of the `d5813 exports --json` example in docs/json.md,
    and whether the example capture's table is this one (`table_matches` of
    its `capture dump`: the capture keeps the hash of the table it was
    recorded with, capture/format.h's table_hash).

Run from anywhere: python3 tools/generate/docs.py [--check]
"""

import os
import re
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import export_table  # noqa: E402
import generated  # noqa: E402

ROOT = generated.ROOT
BEGIN, END = "<!-- additions:begin -->", "<!-- additions:end -->"
HEADER = ROOT / "include" / "data5813.h"


def markdown_files():
    return sorted(ROOT.glob("*.md")) + sorted((ROOT / "docs").glob("*.md"))


def brief(c_name):
    """The first sentence of the comment before the declaration of c_name."""
    text = HEADER.read_text(encoding="utf-8")
    m = re.search(r"/\*\*((?:(?!\*/).)*)\*/\s*D5813_API[^;]*\b" + re.escape(c_name) + r"\s*\(", text, re.S)
    if not m:
        return ""
    words = " ".join(line.strip().lstrip("*").strip() for line in m.group(1).splitlines())
    words = re.split(r"\s@", words)[0].strip()
    first = re.split(r"(?<=[.])\s", words)[0].rstrip(".")
    return first[:1].lower() + first[1:]


def additions_table(old_block, rows):
    described = {}
    for line in old_block.splitlines():
        m = re.match(r"^\|\s*(\d+)\s*\|[^|]*\|(.*)\|\s*$", line)
        if m:
            described[int(m.group(1))] = m.group(2).strip()
    out = ["| Ordinal | Export | What it is for |", "|---:|---|---|"]
    for r in rows:
        if r.addition:
            text = described.get(r.ordinal) or brief(r.c_name)
            out.append(f"| {r.ordinal} | `{r.decorated}` | {text} |")
    return "\n".join(out)


def holds_markers(text):
    """The markers each on a line of its own (a text may name them too)."""
    return f"\n{BEGIN}\n" in text and f"\n{END}" in text


def with_additions(text, rows):
    begin = text.index(f"\n{BEGIN}\n") + len(BEGIN) + 2
    end = text.index(f"\n{END}", begin) + 1
    return text[:begin] + additions_table(text[begin:end], rows) + "\n" + text[end:]


def with_json_count(text, rows):
    # The example of `d5813 exports --json`: every row resolves.
    at = text.index("<!-- d5813 exports --json -->")
    head, tail = text[:at], text[at:]
    tail = re.sub(r'"count": \d+,(\s*)"resolved": \d+,', f'"count": {len(rows)},\\1"resolved": {len(rows)},',
                  tail, count=1)
    return head + tail


def table_hash(rows):
    """capture/format.h's table_hash: CRC-32 of "ordinal|export|arguments\\n"
    for every row."""
    text = "".join(f"{r.ordinal}|{r.decorated}|{r.argument_text}\n" for r in rows)
    return zlib.crc32(text.encode("ascii"))


def with_table_matches(text, rows):
    ours = table_hash(rows)

    def mark(m):
        same = "true" if int(m.group(2), 16) == ours else "false"
        return f"{m.group(1)}{m.group(3)}{same}"

    return re.sub(r'("table_hash": "0x([0-9a-f]{8})",)(\s*"table_matches": )(?:true|false)', mark, text)


def build_files():
    rows = export_table.read()
    files = {}
    holders = [p for p in markdown_files() if holds_markers(p.read_text(encoding="utf-8"))]
    if len(holders) != 1:
        raise SystemExit(f"gen_docs: {len(holders)} .md files hold {BEGIN}, not one")
    for p in holders:
        files[p.relative_to(ROOT).as_posix()] = with_additions(p.read_text(encoding="utf-8"), rows)
    json_md = ROOT / "docs" / "json.md"
    if json_md.is_file():
        files["docs/json.md"] = with_table_matches(
            with_json_count(json_md.read_text(encoding="utf-8"), rows), rows)
    return files


if __name__ == "__main__":
    sys.exit(generated.main("gen_docs", build_files, sys.argv[1:], description=__doc__.splitlines()[0]))
