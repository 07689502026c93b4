#!/usr/bin/env python3
"""Runs the example commands of a Markdown file and compares their output with the file's.

    examples.py FILE.md SOURCE_DIR BIN_DIR...

An example is a fenced block whose first line starts with "$ ": each "$ COMMAND" line is run
with bash in SOURCE_DIR, with BIN_DIRs first on PATH, and what it writes (standard output and
standard error, as a terminal shows them) must be the lines up to the next "$ " line or the
end of the block; trailing blank lines do not count. A line that holds only "..." (indented
or not) stands for any number of lines the example leaves out. The first word of a command (after
VAR=value assignments) must be a program in a BIN_DIR. A block that cannot be run here (it
needs root, a cluster or minutes) is marked by the line "<!-- not checked: WHY -->" before it.
"""
import difflib
import os
import shlex
import subprocess
import sys
import tempfile

EXEMPT = "<!-- not checked:"


def blocks(lines):
    """(line number of the first line, lines, exempt) of each fenced block."""
    fence = None
    for number, line in enumerate(lines, 1):
        if fence is None:
            if line.lstrip().startswith("```"):
                fence, start, body = line.lstrip()[:3], number + 1, []
                before = [l.strip() for l in lines[: number - 1] if l.strip()]
                exempt = bool(before) and before[-1].startswith(EXEMPT)
        elif line.lstrip().startswith(fence):
            yield start, body, exempt
            fence = None
        else:
            body.append(line)


def examples(lines):
    """(line number, command, expected output lines) of each example command."""
    for start, body, exempt in blocks(lines):
        if exempt or not body or not body[0].startswith("$ "):
            continue
        command = None
        for number, line in enumerate(body, start):
            if line.startswith("$ "):
                if command is not None:
                    yield command_line, command, output
                command_line, command, output = number, line[2:], []
            else:
                output.append(line)
        yield command_line, command, output


def trimmed(lines):
    while lines and not lines[-1].strip():
        lines = lines[:-1]
    return lines


def matches(expected, actual):
    """Whether actual equals expected, each "..." line of expected standing for any lines."""
    if not expected:
        return not actual
    if expected[0].strip() == "...":
        return any(matches(expected[1:], actual[i:]) for i in range(len(actual) + 1))
    return bool(actual) and actual[0] == expected[0] and matches(expected[1:], actual[1:])


def program_of(command):
    words = shlex.split(command)
    while words and "=" in words[0] and not words[0].startswith("="):
        words = words[1:]
    return words[0] if words else ""


def main():
    markdown, source, bin_dirs = sys.argv[1], sys.argv[2], sys.argv[3:]
    name = os.path.relpath(markdown, source)
    with open(markdown, encoding="utf-8") as f:
        lines = f.read().split("\n")
    found = list(examples(lines))
    if not found:
        print(f"FAILED: {name} has no example blocks (a fenced block starting with \"$ \")")
        return 1
    failures = 0
    with tempfile.TemporaryDirectory() as home:
        # Nothing of the machine's own (a disc database in ~/.config, a locale) leaks in.
        env = {k: v for k, v in os.environ.items() if k not in ("WINDIR", "XDG_CONFIG_HOME") and not k.startswith("LC_")}
        env.update(HOME=home, LC_ALL="C.UTF-8", LANG="C.UTF-8",
                   PATH=os.pathsep.join(bin_dirs + [env.get("PATH", "")]))
        for number, command, expected in found:
            program = program_of(command)
            if not any(os.access(os.path.join(d, program), os.X_OK) for d in bin_dirs):
                print(f"FAILED: {name}:{number}: `{program}` is not a program of this build; "
                      f"mark the block with {EXEMPT} WHY -->, or show its output without \"$ \"")
                failures += 1
                continue
            run = subprocess.run(["bash", "-c", command], cwd=source, env=env,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
            actual = trimmed(run.stdout.decode("utf-8", "replace").split("\n"))
            expected = trimmed(expected)
            if matches(expected, actual):
                print(f"{name}:{number}: $ {command}: as shown")
                continue
            failures += 1
            print(f"FAILED: {name}:{number}: `{command}` (exit code {run.returncode}) does not print "
                  f"what {name} shows; update the example to the program's output:")
            sys.stdout.writelines(difflib.unified_diff(
                [l + "\n" for l in expected], [l + "\n" for l in actual],
                f"{name} (line {number + 1})", "the program's output", lineterm="\n"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
