"""What the Python tests share: the tagscope program as the reference, the sample files, and a
comparison that also checks key order and value types."""
import json
import os
import subprocess
import sys
import unittest

SOURCE = os.environ.get("TAGSCOPE_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
CLI = os.environ.get("TAGSCOPE_CLI", "tagscope")
SAMPLES = os.path.join(SOURCE, "samples")
SKIP = 77

# The disc database of the sample CD tracks, and numbers written with a full stop.
os.environ["WINDIR"] = os.path.join(SAMPLES, "cdatrack")
os.environ["LC_ALL"] = "C"


def sample_files():
    """Every sample and every reader fixture, as bytes paths, in a fixed order."""
    found = []
    for top in (SAMPLES, os.path.join(SOURCE, "tests")):
        for folder, subfolders, files in os.walk(os.fsencode(top)):
            subfolders.sort()
            if top != SAMPLES and b"fixtures" not in folder.split(os.sep.encode()):
                continue
            found += [os.path.join(folder, f) for f in sorted(files)]
    return found


def cli_records(paths, options=()):
    """The program's --json records of the paths, read in one run with options, as the module
    gives them: a folder named without a walk has the error "Is a folder: PATH", which names
    none of the program's options."""
    records = []
    for start in range(0, len(paths), 2000):
        part = [os.fsencode(p) for p in paths[start:start + 2000]]
        run = subprocess.run([os.fsencode(CLI), b"--json"] + [os.fsencode(o) for o in options]
                             + [b"--"] + part, capture_output=True)
        records += json.loads(run.stdout.decode("utf-8"))
    for record in records:
        if record["kind"] == "folder" and record["error"].startswith(CLI_FOLDER):
            record["error"] = MODULE_FOLDER + record["error"][len(CLI_FOLDER):]
    return records


CLI_FOLDER, MODULE_FOLDER = "Is a folder (use -r): ", "Is a folder: "


def differences(got, want, where="record"):
    """Where got and want differ: values, key order, or a JSON type (a real is a float here
    even when the JSON text writes it without a fraction)."""
    if isinstance(want, dict):
        if not isinstance(got, dict):
            return [f"{where}: {got!r} is no object"]
        if list(got) != list(want):
            return [f"{where}: keys {list(got)} != {list(want)}"]
        out = []
        for key in want:
            out += differences(got[key], want[key], f"{where}[{key!r}]")
        return out
    if isinstance(want, list):
        if not isinstance(got, list) or len(got) != len(want):
            return [f"{where}: {got!r} != {want!r}"]
        out = []
        for i, (g, w) in enumerate(zip(got, want)):
            out += differences(g, w, f"{where}[{i}]")
        return out
    same_type = type(got) is type(want) or (type(got) is float and type(want) is int)
    if got != want or not same_type:
        return [f"{where}: {got!r} != {want!r}"]
    return []


def import_or_skip(name):
    try:
        return __import__(name)
    except ImportError as e:
        print(f"skipped: {e}")
        sys.exit(SKIP)


def main():
    # ctest reads the exit status: 0 when every test passed.
    unittest.main(verbosity=2)
