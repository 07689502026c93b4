#!/usr/bin/env python3
"""The floors of the house, from the includes of the non-test code: no include from a lower
floor to a higher one, and no include cycle between folders.

    layers.py SOURCE_DIR

Each folder of code has a floor; a file may include what lies on its own floor in its own
folder, or on a lower floor. A format's folder (readers/KEY/) is a folder of its own on the
readers' floor: it may include the readers' shared code (readers/*.h) and the public headers,
and another format's folder only where no cycle follows."""
import os
import re
import sys

# Lower numbers stand lower. Folders on one floor do not include each other, but for the
# formats' folders inside readers/, which may (the MPEGplus reader owns its three tag readers).
FLOORS = {
    "files": 0,
    "platform": 1,
    "readers": 2,
    "ui": 2,
    "record": 3,
    "testkit": 3,
    "cdatrack_test": 3,
    "mpegplus_test": 3,
    "cli": 4,
    "python": 4,
    "tools": 4,
    "fuzz": 5,
    "bench": 5,
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_of(path):
    """The folder a file belongs to: its top folder, or readers/KEY for a format's code."""
    parts = path.split("/")
    if parts[0] == "readers" and len(parts) > 2:
        return "readers/" + parts[1]
    return parts[0]


def floor_of(folder):
    return FLOORS[folder.split("/")[0]]


def resolve(root, including, name):
    """The file an include names, relative to the tree's root; None for one outside the tree
    (a library's, or a generated header)."""
    here = os.path.dirname(including)
    for base in (here, "", "files"):
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def main():
    root = sys.argv[1]
    edges = {}
    faults = []
    for folder in FLOORS:
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for f in files:
                if not f.endswith((".h", ".cpp")):
                    continue
                path = os.path.relpath(os.path.join(dirpath, f), root)
                source = folder_of(path)
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as text:
                    for name in INCLUDE.findall(text.read()):
                        target = resolve(root, path, name)
                        if target is None or target.split("/")[0] not in FLOORS:
                            continue
                        dest = folder_of(target)
                        if dest == source:
                            continue
                        edges.setdefault(source, set()).add(dest)
                        same_floor_ok = source.startswith("readers") and dest.startswith("readers")
                        if floor_of(dest) > floor_of(source) or (
                                floor_of(dest) == floor_of(source) and not same_floor_ok):
                            faults.append(f"{path} includes {target}: {dest} does not stand "
                                          f"below {source}")
    # Cycles between folders, by a depth-first walk.
    state = {}

    def walk(node, trail):
        state[node] = 1
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == 1:
                faults.append("include cycle: " + " -> ".join(trail[trail.index(nxt):] + [nxt]))
            elif nxt not in state:
                walk(nxt, trail + [nxt])
        state[node] = 2

    for node in sorted(edges):
        if node not in state:
            walk(node, [node])
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"{len(edges)} folders include others; every include points down, no cycle")
    return 0


if __name__ == "__main__":
    sys.exit(main())
