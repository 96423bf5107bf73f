#!/usr/bin/env python3
"""Validates d5813 JSON documents against docs/d5813.schema.json.

  check_json.py --schema SCHEMA FILE...        every FILE is one document
  check_json.py --schema SCHEMA --examples MD [--program D5813]
                                               every ```json block of MD,
                                               one at least per subcommand;
                                               with --program each must also
                                               be what the command in the
                                               comment above it prints
"""
import argparse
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
        for error in errors:
            where = "/".join(str(p) for p in error.path) or "(document)"
            print(f"{name}: {where}: {error.message}")
        failed |= bool(errors)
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
