#!/usr/bin/python3
"""Validates JSON documents against a JSON Schema (draft 2020-12).

validate_json.py SCHEMA FILE [--lines]
FILE holds one JSON value, or with --lines one per line (a report).
Prints each violation and exits 1 when there is one; 2 when FILE is not JSON.
"""
import json
import sys

import jsonschema


def main():
    schema_path, file_path = sys.argv[1], sys.argv[2]
    lines = "--lines" in sys.argv[3:]
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema, format_checker=jsonschema.FormatChecker())
    with open(file_path, encoding="utf-8") as f:
        text = f.read()
    try:
        documents = [json.loads(line) for line in text.splitlines() if line.strip()] if lines else [json.loads(text)]
    except json.JSONDecodeError as error:
        print(f"{file_path}: not JSON: {error}")
        return 2
    failures = 0
    for number, document in enumerate(documents, 1):
        for error in validator.iter_errors(document):
            failures += 1
            where = "/".join(str(p) for p in error.absolute_path) or "(document)"
            print(f"{file_path}: document {number}: {where}: {error.message}")
    print(f"{file_path}: {len(documents)} document(s), {failures} violation(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
