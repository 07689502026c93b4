#!/usr/bin/env python3
"""Cold-cache runs: a corpus whose files hold real bytes (the main corpus is sparse, and holes
cost no I/O even when cold), each file evicted from the page cache with
posix_fadvise(POSIX_FADV_DONTNEED) before every run (the rest of the machine's cache stays).
Runs, alternating, `tagscope --json -r` over the folder (a thread a core, and -j 1), and the
single-threaded contenders of tagscope_compare (tagscope's TMPEGplus load, the one-open floor,
the six-open floor, TagLib), and prints a Markdown table."""
import argparse
import datetime
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run import machine, fs_type, parse_line  # noqa: E402

NAMES = {
    "cli": "`tagscope --json -r FOLDER` (a thread a core)",
    "cli1": "`tagscope --json -r -j 1 FOLDER`",
    "tagscope": "tagscope TMPEGplus (one thread)",
    "floor1": "floor: one open (one thread)",
    "floor6": "floor: six opens (one thread)",
    "taglib": "TagLib MPC::File (one thread)",
}


def evict(folder):
    for name in os.listdir(folder):
        fd = os.open(os.path.join(folder, name), os.O_RDONLY)
        try:
            os.fsync(fd)  # dirty pages cannot be dropped
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        finally:
            os.close(fd)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--build", required=True)
    ap.add_argument("--files", type=int, default=2000)
    ap.add_argument("--audio-kib", type=int, default=256, help="real bytes of audio a file")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--tmp", default=None)
    ap.add_argument("--command", default="python3 bench/cold.py")
    a = ap.parse_args()
    compare = os.path.join(a.build, "bench", "tagscope_compare")
    cli = os.path.join(a.build, "cli", "tagscope")
    tmp = tempfile.mkdtemp(prefix="tagscope-cold-", dir=a.tmp)
    try:
        sparse, real = os.path.join(tmp, "sparse"), os.path.join(tmp, "real")
        os.makedirs(sparse)
        os.makedirs(real)
        subprocess.run([compare, "--write", sparse, str(a.files)], check=True)
        # The same tags and stream header, with the hole of audio replaced by stored bytes.
        audio = os.urandom(a.audio_kib * 1024)
        keep = 16384
        for name in os.listdir(sparse):
            with open(os.path.join(sparse, name), "rb") as f:
                head = f.read(keep)
                f.seek(-keep, os.SEEK_END)
                tail = f.read(keep)
            with open(os.path.join(real, name), "wb") as f:
                f.write(head + audio + tail)
        shutil.rmtree(sparse)
        du = int(subprocess.run(["du", "-sk", real], check=True, capture_output=True, text=True).stdout.split()[0])

        runs = {}
        def once(name):
            evict(real)
            if name.startswith("cli"):
                jobs = ["-j", "1"] if name == "cli1" else []
                start = time.perf_counter()
                subprocess.run([cli, "--json", "-r", *jobs, real], check=True, stdout=subprocess.DEVNULL)
                return (time.perf_counter() - start) * 1e6 / a.files
            r = subprocess.run([compare, name, real, str(a.files)], capture_output=True, text=True)
            if r.returncode != 0:
                return None
            return float(parse_line(r.stdout)["us_per_file"])

        names = ["cli", "cli1", "tagscope", "floor1", "floor6", "taglib"]
        for _ in range(a.rounds):
            for n in names:
                us = once(n)
                if us is not None:
                    runs.setdefault(n, []).append(us)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)

    now = datetime.datetime.now(datetime.timezone.utc)
    floor = statistics.median(runs["floor1"])
    out = [f"Cold page cache, measured {now:%Y-%m-%d %H:%M} UTC on {machine()}; corpus on "
           f"{fs_type(a.tmp or tempfile.gettempdir())}: {a.files:,} files of stored bytes "
           f"({du // 1024} MiB on disk: the tags and stream header of the main corpus around "
           f"{a.audio_kib} KiB of audio), each evicted with posix_fadvise(POSIX_FADV_DONTNEED) before "
           f"every run; {a.rounds} rounds alternating, median round. The `tagscope` time includes its "
           f"start, the folder walk and the JSON output. Command: `{a.command}`.", "",
           "| contender | µs/file, cold | vs cold one-open floor |", "|---|---:|---:|"]
    for n in names:
        if n in runs:
            us = statistics.median(runs[n])
            out.append(f"| {NAMES[n]} | {us:.1f} | {us / floor:.2f} |")
    cli_ratio = statistics.median(runs["cli"]) / floor
    out += ["", f"Goal: cold `tagscope --json -r` at most 0.5 × the cold single-thread floor: "
                f"{cli_ratio:.2f} × ({'met' if cli_ratio <= 0.5 else 'not met'})."]
    print("\n".join(out))


if __name__ == "__main__":
    main()
