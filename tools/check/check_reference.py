#!/usr/bin/env python3
"""Checks the HTML reference that doxygen built from the public header.

  check_reference.py --html DIR --header data5813.h
                     [--mainpage mainpage.md] [--pages docs] [--warnings FILE]

Every export of the table (by its C name) and every macro
the header defines outside its layout checks must have its own documented
entry (a member title) in the HTML, and so must the header's types. With
--mainpage, index.html must be that page: every one of its headings there,
and its references to exports turned into links. With --pages, the site must
be one: every page of that directory built, the search on, every group of the
header described and linked from the main page.
"""
import argparse
import html
import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))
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


def site_faults(html_dir, pages_dir, header):
    html_dir = pathlib.Path(html_dir)
    faults = []
    if not (html_dir / "search").is_dir() or "searchBox" not in (html_dir / "index.html").read_text():
        faults.append(f"{html_dir}: no search (SEARCHENGINE)")
    # A page of docs/ is md_docs_<name>.html, its '-' and '.' as '_'.
    for page in sorted(pathlib.Path(pages_dir).glob("*.md")):
        if page.name == "mainpage.md":
            continue
        name = "md_docs_" + re.sub(r"[^A-Za-z0-9]", "_", page.stem) + ".html"
        if not (html_dir / name).exists():
            faults.append(f"{html_dir}: no page for docs/{page.name} ({name})")
    index = (html_dir / "index.html").read_text()
    groups = re.findall(r"@defgroup\s+(\w+)", pathlib.Path(header).read_text())
    for group in groups:
        page = html_dir / ("group__" + group.replace("_", "__") + ".html")
        if not page.exists() or "Detailed Description" not in page.read_text():
            faults.append(f"{page.name}: the group {group} has no description")
        if f'href="{page.name}"' not in index:
            faults.append(f"index.html: the main page does not link the group {group}")
    for fault in faults:
        print(fault)
    return faults


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--html", required=True)
    parser.add_argument("--header", required=True)
    parser.add_argument("--mainpage")
    parser.add_argument("--pages", help="the directory of the site's pages")
    parser.add_argument("--warnings", help="doxygen's warnings (WARN_LOGFILE): each is a fault")
    args = parser.parse_args()

    warned = []
    if args.warnings:
        warned = [w for w in pathlib.Path(args.warnings).read_text().splitlines() if w.strip()]
        for warning in warned:
            print(warning)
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
    if args.pages:
        missing += site_faults(args.html, args.pages, args.header)
    print(f"reference: {len(exports)} export names, {len(macros)} macros, {len(types)} types"
          f"{'' if missing else ', all documented'}")
    if warned:
        print(f"doxygen: {len(warned)} warnings (every warning is an error here)")
    return 1 if missing or warned else 0


if __name__ == "__main__":
    sys.exit(main())
