#!/usr/bin/python3
"""Checks tagscope's --json output over the given files and folders against the JSON Schema
docs/tagscope.schema.json, and that the schema refuses records it must refuse. Exit status 77
when Debian's python3-jsonschema is missing."""
import copy
import json
import subprocess
import sys

try:
    import jsonschema
except ImportError:
    print("jsonschema is not installed: skipped")
    sys.exit(77)

tagscope, schema_path, paths = sys.argv[1], sys.argv[2], sys.argv[3:]
schema = json.load(open(schema_path, encoding="utf-8"))
validator_class = jsonschema.validators.validator_for(schema)
validator_class.check_schema(schema)
validator = validator_class(schema)

# Unreadable files and folders give records too; their exit status is 1.
run = subprocess.run([tagscope, "--json", "-r"] + paths, capture_output=True, env={"LC_ALL": "C"})
document = json.loads(run.stdout.decode("utf-8"), strict=True)
errors = sorted(validator.iter_errors(document), key=lambda e: list(e.path))
for e in errors[:20]:
    print("/".join(str(p) for p in e.path), e.message[:300])
records = len(document)
tags = sum(1 for r in document for k in ("id3v2", "ape") if r.get(k, {}).get("exists"))
print("%d records (%d with an ID3v2 or APE tag), %d schema errors" % (records, tags, len(errors)))
if errors or tags == 0:
    sys.exit(1)


# Records the schema must refuse: each a small change to a real one.
def first(predicate):
    return next(r for r in document if predicate(r))


tagged = first(lambda r: r.get("id3v2", {}).get("frames"))
ape = first(lambda r: r.get("ape", {}).get("items"))
bad = []
r = copy.deepcopy(tagged); r["id3v2"]["surprise"] = 1; bad.append(("an unknown member", r))
r = copy.deepcopy(tagged); r["id3v2"]["frames"][0].pop("cut", None); r["id3v2"]["frames"][0]["text"] = "x"; bad.append(("text without cut", r))
r = copy.deepcopy(tagged); r["id3v2"]["track"] = "3"; bad.append(("a track as text", r))
r = copy.deepcopy(tagged); r["id3v2"]["title"] = ""; bad.append(("an empty field present", r))
r = copy.deepcopy(tagged); r["id3v2"]["bitrate"] = "x"; bad.append(("a field that is no field", r))
r = copy.deepcopy(ape); r["ape"]["items"][0]["type"] = "picture"; bad.append(("an item type", r))
r = copy.deepcopy(ape); r["ape"]["encoder"] = "x"; bad.append(("APE has no encoder", r))
r = copy.deepcopy(tagged); del r["read"]; bad.append(("no read", r))
r = copy.deepcopy(tagged); r["id3v2"]["exact"]["surprise"] = 1; bad.append(("an unknown exact member", r))
r = copy.deepcopy(tagged); r["tags"]["bitrate"] = "x"; bad.append(("a merged field that is no field", r))
r = copy.deepcopy(tagged); del r["stream"]; bad.append(("no stream", r))
accepted = [what for what, record in bad if validator.is_valid([record])]
for what in accepted:
    print("the schema accepts a record with", what)
sys.exit(1 if accepted else 0)
