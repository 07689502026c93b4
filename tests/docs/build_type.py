#!/usr/bin/env python3
"""Checks that everything that configures build/ configures it with one build type, so that
following the README from top to bottom builds once.

    build_type.py SOURCE_DIR

Looked at: the README's `cmake -S . -B build` lines, and scripts/run, scripts/test and
scripts/screenshots, whose build folder is build/ by default. A configure line without
-DCMAKE_BUILD_TYPE gets the default of CMakeLists.txt.
"""
import os
import re
import sys

source = sys.argv[1]


def read(name):
    with open(os.path.join(source, name), encoding="utf-8") as f:
        return f.read().split("\n")


default = None
for line in read("CMakeLists.txt"):
    m = re.search(r"set\(CMAKE_BUILD_TYPE (\w+) CACHE", line)
    if m:
        default = m.group(1)

configures = []   # (where, build type)
for name, folder in [("README.md", r"build(\s|$)"), ("scripts/run", r"\"\$build\""),
                     ("scripts/test", r"build(\s|$)"), ("scripts/screenshots", r"\"\$build\"")]:
    if not os.path.exists(os.path.join(source, name)):
        continue
    for number, line in enumerate(read(name), 1):
        if re.search(r"\bcmake -S \. -B " + folder, line):
            m = re.search(r"-DCMAKE_BUILD_TYPE=(\w+)", line)
            configures.append((f"{name}:{number}", m.group(1) if m else f"{default} (the default)"))

types = {t.split()[0] for _, t in configures}
if not configures or len(types) != 1:
    print("FAILED: build/ is configured with different build types, so each of these builds it anew:")
    for where, t in configures:
        print(f"  {where}: {t}")
    sys.exit(1)
for where, t in configures:
    print(f"{where}: {t}")
