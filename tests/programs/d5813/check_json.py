#!/usr/bin/env python3
"""Validates d5813 JSON documents against docs/d5813.schema.json.

  check_json.py --schema SCHEMA FILE...        every FILE is one document
  check_json.py --schema SCHEMA --examples MD [--program D5813]
                                               every ```json block of MD,
                                               one at least per subcommand;
                                               with --program each must also
                                               be what the command in the
                                               comment above it prints

The published schema leaves objects open: version 1 may gain fields, and a
reader ignores those it does not know. What the program prints is held to
the closed schema as well (every object's fields are the ones described),
so a field nobody documented fails here. The examples also show the open
contract: each, with a field added to every object, still validates.
"""
import argparse
import copy
import json
import re
import subprocess
import sys

import jsonschema


def reject_constant(name):
    # NaN and Infinity are not JSON; d5813 writes them as strings.
    raise ValueError(f"{name} is not JSON")


def load(text):
    return json.loads(text, parse_constant=reject_constant)


def closed(schema):
    """The schema with every described object closed to its own fields."""
    schema = copy.deepcopy(schema)

    def close(node, root):
        if isinstance(node, dict):
            if (not root and node.get("type") == "object" and "properties" in node
                    and "additionalProperties" not in node):
                node["additionalProperties"] = False
            for value in node.values():
                close(value, False)
        elif isinstance(node, list):
            for value in node:
                close(value, False)

    close(schema, True)
    return schema


def with_unknown_fields(document):
    """The document with a field of a later version 1 in every object."""
    if isinstance(document, dict):
        grown = {k: with_unknown_fields(v) for k, v in document.items()}
        grown["x_later_field"] = "a field of a later version 1"
        return grown
    if isinstance(document, list):
        return [with_unknown_fields(v) for v in document]
    return document


def same_file_anywhere(printed, shown, field, name_field):
    """A library path depends on where the program runs: any absolute path
    of the file the document names compares equal to the example's."""
    if not isinstance(printed, dict) or not isinstance(shown, dict):
        return
    path, name = printed.get(field), printed.get(name_field)
    if not isinstance(path, str) or not name:
        return
    absolute = path.startswith("/") or re.match(r"^[A-Za-z]:\\", path)
    if absolute and re.split(r"[/\\]", path)[-1] == name:
        printed[field] = shown.get(field)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--schema", required=True)
    parser.add_argument("--examples")
    parser.add_argument("--program")
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()

    with open(args.schema, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    closed_validator = jsonschema.Draft202012Validator(closed(schema))

    documents = []
    for name in args.files:
        with open(name, encoding="utf-8") as f:
            documents.append((name, f.read()))
    if args.examples:
        with open(args.examples, encoding="utf-8") as f:
            markdown = f.read()
        blocks = re.findall(r"```json\n(.*?)```", markdown, re.S)
        documents += [(f"{args.examples} example {n + 1}", b) for n, b in enumerate(blocks)]
        commented = re.findall(r"<!-- d5813 (.*?) -->\n```json\n(.*?)```", markdown, re.S)
        if len(commented) != len(blocks):
            print(f"{args.examples}: {len(blocks) - len(commented)} examples without their command")
            failed_examples = True
        else:
            failed_examples = False
        if args.program:
            for command, block in commented:
                run = subprocess.run([args.program] + command.split(), capture_output=True, text=True)
                printed, shown = load(run.stdout), load(block)
                # The exports example shows the table's first rows only.
                if isinstance(shown, dict) and shown.get("command") == "exports" and isinstance(printed, dict):
                    printed["exports"] = printed.get("exports", [])[: len(shown.get("exports", []))]
                if isinstance(shown, dict) and isinstance(printed, dict):
                    same_file_anywhere(printed, shown, "library_path", "library")
                    same_file_anywhere(printed.get("library"), shown.get("library"), "path", "file")
                if printed != shown:
                    print(f"{args.examples}: the example of 'd5813 {command}' is not what it prints")
                    failed_examples = True

    failed = bool(args.examples) and failed_examples
    commands = set()
    for name, text in documents:
        try:
            document = load(text)
        except ValueError as e:
            print(f"{name}: not JSON: {e}")
            failed = True
            continue
        errors = sorted(validator.iter_errors(document), key=lambda e: list(e.path))
        if not errors:
            undescribed = closed_validator.iter_errors(document)
            errors = sorted(undescribed, key=lambda e: list(e.path))
        for error in errors:
            where = "/".join(str(p) for p in error.path) or "(document)"
            print(f"{name}: {where}: {error.message}")
        failed |= bool(errors)
        if args.examples and not errors:
            grown = with_unknown_fields(document)
            for error in validator.iter_errors(grown):
                where = "/".join(str(p) for p in error.path) or "(document)"
                print(f"{name}, with a field of a later version 1: {where}: {error.message}")
                failed = True
            if closed_validator.is_valid(grown):
                print(f"{name}: the closed schema takes an undescribed field")
                failed = True
        if isinstance(document, dict):
            commands.add(document.get("command"))

    if args.examples:
        missing = set(schema["properties"]["command"]["enum"]) - commands
        if missing:
            print(f"{args.examples}: no example of {', '.join(sorted(missing))}")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
