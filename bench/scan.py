#!/usr/bin/env python3
"""Scan benchmarks of the inspector: `tagscope --json -r` over the benchmark corpus against the
single-threaded one-open floor, warm and cold, a scaling table over the number of jobs, exiftool
and mediainfo over the same files, and a tree of a million hard links (files per second, peak
memory). Prints a Markdown table; scripts/bench-scan runs it."""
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
from run import fs_type, machine, parse_line  # noqa: E402


def log(*msg):
    print(*msg, file=sys.stderr, flush=True)


def timed(cmd, stdout=subprocess.DEVNULL):
    """Wall seconds, peak resident memory (KiB) and exit status of one run of cmd. The peak comes
    from /usr/bin/time: a child forked from this Python process would count Python's pages."""
    with tempfile.NamedTemporaryFile("r") as peak:
        start = time.perf_counter()
        rc = subprocess.run(["/usr/bin/time", "-q", "-f", "%M", "-o", peak.name] + cmd, stdout=stdout,
                            stderr=subprocess.DEVNULL).returncode
        seconds = time.perf_counter() - start
        text = peak.read().split()
    return seconds, int(text[-1]) if text else 0, rc


def evict(paths):
    """Drops the files' pages from the page cache, file by file (not the machine's whole cache)."""
    for p in paths:
        fd = os.open(p, os.O_RDONLY)
        try:
            os.fdatasync(fd)
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        finally:
            os.close(fd)


def write_dense(sparse, dense, count, audio):
    """The corpus with real bytes: each file's tags and stream header as generated, its audio hole
    replaced by `audio` bytes of noise, so that a cold read has to reach the disk."""
    os.makedirs(dense)
    noise = os.urandom(audio)
    for i in range(count):
        name = f"track{i:05d}.mpc"
        with open(os.path.join(sparse, name), "rb") as f:
            head = f.read(4096)
            f.seek(-4096, os.SEEK_END)
            tail = f.read()
        with open(os.path.join(dense, name), "wb") as f:
            f.write(head + noise + tail)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--build", required=True)
    ap.add_argument("--files", type=int, default=10000)
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--cold-rounds", type=int, default=3)
    ap.add_argument("--audio-bytes", type=int, default=60000, help="noise per file of the cold corpus")
    ap.add_argument("--peer-files", type=int, default=1000, help="files for exiftool and mediainfo")
    ap.add_argument("--tree-files", type=int, default=1000000, help="hard links of the large tree; 0: none")
    ap.add_argument("--tmp", default=None)
    ap.add_argument("--out", default=None)
    ap.add_argument("--command", default="python3 bench/scan.py")
    a = ap.parse_args()

    compare = os.path.join(a.build, "bench", "tagscope_compare")
    tagscope = os.path.join(a.build, "cli", "tagscope")
    cores = len(os.sched_getaffinity(0))
    jobs = sorted({j for j in (1, 2, 4, 8) if j <= cores} | {cores})
    load = os.getloadavg()
    tmp = tempfile.mkdtemp(prefix="tagscope-scan-", dir=a.tmp)
    sparse, dense, peers, tree = (os.path.join(tmp, n) for n in ("sparse", "dense", "peers", "tree"))
    lines = []
    P = lines.append
    try:
        log(f"corpus: {a.files} files in {sparse}")
        os.makedirs(sparse)
        subprocess.run([compare, "--write", sparse, str(a.files)], check=True)
        names = [os.path.join(sparse, f"track{i:05d}.mpc") for i in range(a.files)]

        # Warm: every run after one that read the same files.
        subprocess.run([tagscope, "--json", "-r", sparse], stdout=subprocess.DEVNULL, check=False)
        warm = {f"j{j}": [] for j in jobs}
        warm["floor"] = []
        rss = {}
        for r in range(a.rounds):
            line = parse_line(subprocess.run([compare, "floor1", sparse, str(a.files)], capture_output=True,
                                             text=True, check=True).stdout)
            warm["floor"].append(float(line["us_per_file"]) * a.files / 1e6)
            for j in jobs:
                s, m, rc = timed([tagscope, "--json", "-r", "-j", str(j), sparse])
                if rc != 0:
                    raise SystemExit(f"tagscope -j {j} failed ({rc})")
                warm[f"j{j}"].append(s)
                rss[j] = m
            log(f"warm round {r + 1}/{a.rounds}: floor {warm['floor'][-1]:.3f} s, " +
                ", ".join(f"-j {j} {warm[f'j{j}'][-1]:.3f} s" for j in jobs))
        med = {k: statistics.median(v) for k, v in warm.items()}

        # Cold: the corpus with real bytes, each file evicted before each run.
        log(f"cold corpus: {a.files} files of {a.audio_bytes + 8192} bytes in {dense}")
        write_dense(sparse, dense, a.files, a.audio_bytes)
        dense_names = [os.path.join(dense, f"track{i:05d}.mpc") for i in range(a.files)]
        cold = {"floor": [], "j1": [], f"j{cores}": []}
        for r in range(a.cold_rounds):
            evict(dense_names)
            line = parse_line(subprocess.run([compare, "floor1", dense, str(a.files)], capture_output=True,
                                             text=True, check=True).stdout)
            cold["floor"].append(float(line["us_per_file"]) * a.files / 1e6)
            for j in (1, cores):
                evict(dense_names)
                s, _, _ = timed([tagscope, "--json", "-r", "-j", str(j), dense])
                cold[f"j{j}"].append(s)
            log(f"cold round {r + 1}/{a.cold_rounds}: " + ", ".join(f"{k} {v[-1]:.3f} s" for k, v in cold.items()))
        cmed = {k: statistics.median(v) for k, v in cold.items()}

        # Peers, over the first files of the corpus (each is far slower per file).
        peer = {}
        os.makedirs(peers)
        for p in names[:a.peer_files]:
            os.link(p, os.path.join(peers, os.path.basename(p)))
        subprocess.run([tagscope, "--json", "-r", peers], stdout=subprocess.DEVNULL)
        s, _, _ = timed([tagscope, "--json", "-r", "-j", "1", peers])
        peer["tagscope --json -r -j 1"] = s
        s, _, _ = timed([tagscope, "--json", "-r", peers])
        peer[f"tagscope --json -r (-j {cores})"] = s
        if shutil.which("exiftool"):
            s, _, _ = timed(["exiftool", "-json", "-r", "-q", peers])
            peer["exiftool -json -r"] = s
        if shutil.which("mediainfo"):
            # mediainfo goes through the whole file, holes too: a tenth of the files is enough.
            few = os.path.join(tmp, "few")
            os.makedirs(few)
            for p in names[:max(1, a.peer_files // 10)]:
                os.link(p, os.path.join(few, os.path.basename(p)))
            s, _, _ = timed(["mediainfo", "--Output=JSON", few])
            peer[f"mediainfo --Output=JSON (over {max(1, a.peer_files // 10):,} files)"] = s * 10

        # A tree of hard links: 1,000 folders of 1,000 names each.
        big = {}
        if a.tree_files:
            log(f"tree: {a.tree_files} hard links in {tree}")
            per = 1000
            for d in range((a.tree_files + per - 1) // per):
                folder = os.path.join(tree, f"d{d:04d}")
                os.makedirs(folder)
                for k in range(min(per, a.tree_files - d * per)):
                    os.link(names[(d * per + k) % a.files], os.path.join(folder, f"t{k:04d}.mpc"))
            first = os.path.join(tree, "d0000")
            for label, cmd in ((f"--jsonl -r (-j {cores})", [tagscope, "--jsonl", "-r", tree]),
                               (f"--json -r (-j {cores})", [tagscope, "--json", "-r", tree]),
                               ("--jsonl -r -j 1", [tagscope, "--jsonl", "-r", "-j", "1", tree]),
                               (f"--jsonl -r (-j {cores}), first folder only", [tagscope, "--jsonl", "-r", first])):
                s, m, rc = timed(cmd)
                n = per if "first folder" in label else a.tree_files
                big[label] = (n, s, m, rc)
                log(f"tree {label}: {s:.1f} s, {m / 1024:.1f} MiB")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)

    now = datetime.datetime.now(datetime.timezone.utc)
    us = lambda sec, n=a.files: sec * 1e6 / n
    P(f"Measured {now:%Y-%m-%d %H:%M} UTC on {machine()}; corpus on {fs_type(a.tmp or tempfile.gettempdir())}; "
      f"load average before the runs {load[0]:.1f}, after {os.getloadavg()[0]:.1f} (other work on the machine "
      f"takes cores from the runs with many jobs). Command: `{a.command}`.")
    P("")
    P(f"Warm page cache: {a.files:,} corpus files (sparse), median of {a.rounds} rounds. `tagscope --json -r` is the "
      f"whole program run (start-up, walk, sort, readers, JSON to /dev/null); the floor is `tagscope_compare floor1` "
      f"(open, fstat, two 1 KiB preads, close a file, one thread, its loop only).")
    P("")
    P("| run | seconds | µs/file | files/s | × one-open floor | speed-up over -j 1 | peak RSS |")
    P("|---|---:|---:|---:|---:|---:|---:|")
    P(f"| one-open floor, one thread | {med['floor']:.3f} | {us(med['floor']):.2f} | {a.files / med['floor']:,.0f} "
      f"| 1.00 | | |")
    for j in jobs:
        t = med[f"j{j}"]
        P(f"| tagscope --json -r -j {j} | {t:.3f} | {us(t):.2f} | {a.files / t:,.0f} | {t / med['floor']:.2f} "
          f"| {med['j1'] / t:.2f} | {rss[j] / 1024:.1f} MiB |")
    P("")
    P(f"Cold: {a.files:,} files of {a.audio_bytes + 8192:,} real bytes (tags and header as generated, noise in place "
      f"of the audio hole), each evicted with posix_fadvise(POSIX_FADV_DONTNEED) before each run; median of "
      f"{a.cold_rounds} rounds.")
    P("")
    P("| run | seconds | µs/file | × cold one-open floor |")
    P("|---|---:|---:|---:|")
    for k, label in (("floor", "one-open floor, one thread"), ("j1", "tagscope --json -r -j 1"),
                     (f"j{cores}", f"tagscope --json -r -j {cores}")):
        P(f"| {label} | {cmed[k]:.3f} | {us(cmed[k]):.2f} | {cmed[k] / cmed['floor']:.2f} |")
    P("")
    P(f"Peers over {a.peer_files:,} of the corpus files, warm, one run each (whole program; mediainfo over a tenth "
      f"of them, its time scaled up):")
    P("")
    P("| program | seconds | µs/file |")
    P("|---|---:|---:|")
    for k, s in peer.items():
        P(f"| {k} | {s:.3f} | {us(s, a.peer_files):.1f} |")
    P("")
    if big:
        P(f"A tree of {a.tree_files:,} hard links to the corpus files (1,000 folders of 1,000), warm, output to "
          f"/dev/null:")
        P("")
        P("| run | files | seconds | files/s | peak RSS |")
        P("|---|---:|---:|---:|---:|")
        for label, (n, s, m, rc) in big.items():
            P(f"| tagscope {label} | {n:,} | {s:.1f} | {n / s:,.0f} | {m / 1024:.1f} MiB |")
        P("")
    w = med[f"j{cores}"] / med["floor"]
    c = cmed[f"j{cores}"] / cmed["floor"]
    P("| target | measured | |")
    P("|---|---|---|")
    P(f"| `tagscope --json -r` at most 0.5 × the single-threaded one-open floor, warm | {w:.2f} × "
      f"| {'met' if w <= 0.5 else 'not met'} |")
    P(f"| the same, cold | {c:.2f} × | {'met' if c <= 0.5 else 'not met'} |")
    text = "\n".join(lines)
    print(text)
    if a.out:
        with open(a.out, "w") as f:
            f.write("# Scan benchmark results\n\n" + text + "\n")


if __name__ == "__main__":
    main()
