#!/usr/bin/env python3
"""Every row of the readers' table has its places, named by its key:

    rows.py SOURCE_DIR

  readers/ReaderTable.h row   X(key, "Name", Class, ...)
  record/sections/KEY.cpp     its section of the record (the build checks it too)
  testkit/rows/KEY.h          checks::Row<ReaderKey::KEY>: checks, good file, fuzz seeds (the
                              build checks it too; the compiler that it has each member)
  fuzz/README.md              names its target fuzz_KEY
and a row whose section is a record object of its own (MakeSection(..., "KEY", ...)) is a
property of the record in docs/tagscope.schema.json, an entry "- `KEY`:" of docs/tagscope.md
and named in the manual page's JSON section. A row with a signature has a head of its format
in tests/cli/test_Kinds.cpp (that test checks it: ReaderSignatures). Each fault names the row
and the missing piece."""
import json
import os
import re
import sys

ROW = re.compile(r'^\s*X\(([a-z0-9_]+),\s*"([A-Za-z0-9]+)",\s*([A-Za-z0-9:]+),', re.M)


def read(root, path):
    with open(os.path.join(root, path), encoding="utf-8") as f:
        return f.read()


def schema_keys(node, found):
    """Every property name anywhere in the schema."""
    if isinstance(node, dict):
        for key, value in node.items():
            if key == "properties" and isinstance(value, dict):
                found.update(value)
            schema_keys(value, found)
    elif isinstance(node, list):
        for value in node:
            schema_keys(value, found)
    return found


def main():
    root = sys.argv[1]
    rows = ROW.findall(read(root, "readers/ReaderTable.h"))
    if not rows:
        print("no rows found in readers/ReaderTable.h")
        return 1
    schema = schema_keys(json.loads(read(root, "docs/tagscope.schema.json")), set())
    manual = read(root, "docs/tagscope.1")
    manual_json = manual[manual.index(".SH JSON"):]
    manual_json = manual_json[:manual_json.index("\n.SH ", 1)]
    docs = read(root, "docs/tagscope.md")
    fuzz = read(root, "fuzz/README.md")
    faults = []
    for key, name, _ in rows:
        def missing(piece):
            faults.append(f"row {key} ({name}): {piece}")
        section = f"record/sections/{key}.cpp"
        if not os.path.isfile(os.path.join(root, section)):
            missing(f"no {section} (its section of the record)")
            section_text = ""
        else:
            section_text = read(root, section)
        if not os.path.isfile(os.path.join(root, f"testkit/rows/{key}.h")):
            missing(f"no testkit/rows/{key}.h (its checks, good file and fuzz seeds)")
        if f"`fuzz_{key}`" not in fuzz:
            missing(f"fuzz/README.md does not name its target `fuzz_{key}`")
        if not re.search(r'MakeSection\([^;]*"%s"' % key, section_text):
            continue
        if key not in schema:
            missing(f"docs/tagscope.schema.json has no property \"{key}\" (its record object)")
        if f"- `{key}`:" not in docs:
            missing(f"docs/tagscope.md has no entry \"- `{key}`:\" for its record object")
        if not re.search(r"\b%s\b" % key, manual_json):
            missing(f"the manual page's JSON section does not name its object {key}")
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"{len(rows)} rows, each with its places")
    return 0


if __name__ == "__main__":
    sys.exit(main())
