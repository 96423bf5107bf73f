#!/usr/bin/env python3
"""Checks the HTML reference that doxygen built from the public header.

  check_reference.py --html DIR --header data5813.h

Every export of the table (by its C name) and every macro
the header defines outside its layout checks must have its own documented
entry (a member title) in the HTML, and so must the header's types. With
--mainpage, index.html must be that page: every one of its headings there,
and its references to exports turned into links.
"""
import argparse
import html
import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tools"))
import export_table  # noqa: E402


def exported_c_names():
    """Every export's own name and the function behind it (a second name
    such as dg_saMaxMin is the same function as dg_cdMaxMin), from the
    export table."""
    names = set()
    for r in export_table.read():
        names.update((r.export, r.function))
    return names


def header_names(header):
    text = pathlib.Path(header).read_text()
    # The layout checks are left out of the reference on purpose.
    text = re.sub(r"@cond\b.*?@endcond", "", text, flags=re.S)
    guard = re.search(r"#ifndef\s+(\w+)", text).group(1)
    macros = set(re.findall(r"^\s*#\s*define\s+(\w+)", text, flags=re.M)) - {guard}
    types = set(re.findall(r"}\s*(\w+)\s*;", text)) | set(
        re.findall(r"typedef\s+[\w\s\*]+?\b(\w+)\s*;", text))
    return macros, types


def documented(html_dir):
    titles = set()
    pages = set()
    for page in pathlib.Path(html_dir).glob("*.html"):
        pages.add(page.name)
        for t in re.findall(r'<h2 class="memtitle">.*?</span>(.*?)</h2>', page.read_text()):
            titles.add(re.sub(r"\(\)$", "", html.unescape(re.sub(r"<[^>]+>", "", t)).strip()))
    return titles, pages


def main_page_faults(html_dir, mainpage):
    index = pathlib.Path(html_dir, "index.html").read_text()
    text = html.unescape(re.sub(r"<[^>]+>", "", index))
    faults = []
    for heading in re.findall(r"^#+ (.*?)(?: \{#\w+\})?$", pathlib.Path(mainpage).read_text(), re.M):
        if heading not in text:
            faults.append(f"index.html: the main page has no '{heading}'")
    # A name doxygen did not resolve stays plain text: a renamed export.
    for call in ("d_SetAddr5813", "d_ini_commem", "dg_cdCalcGraphScale"):
        if not re.search(r'<a class="el" href="[^"]*">' + call + r"\(\)</a>", index):
            faults.append(f"index.html: {call}() is not a link to its entry")
    for fault in faults:
        print(fault)
    return faults


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--html", required=True)
    parser.add_argument("--header", required=True)
    parser.add_argument("--mainpage")
    args = parser.parse_args()

    titles, pages = documented(args.html)
    exports = exported_c_names()
    macros, types = header_names(args.header)
    missing = sorted(n for n in exports | macros if n not in titles)
    # Structs get a page of their own; d5813_arg16 is a member title.
    for t in sorted(types):
        page = "struct" + t.replace("_", "__") + ".html"
        if t not in titles and page not in pages:
            missing.append(t)
    for name in missing:
        print(f"{args.html}: no documented entry for {name}")
    if args.mainpage:
        missing += main_page_faults(args.html, args.mainpage)
    print(f"reference: {len(exports)} export names, {len(macros)} macros, {len(types)} types"
          f"{'' if missing else ', all documented'}")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
