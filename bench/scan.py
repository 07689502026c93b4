#!/usr/bin/env python3
"""Scan benchmarks of the inspector: `tagscope --json -r` over the benchmark corpus against the
single-threaded one-open floor, warm and cold, a scaling table over the number of jobs, each output
shape (--json, --jsonl, text, and --csv and --table where `tagscope --help` lists them) on one and on
all cores with its instructions per file, the Python module's scan, exiftool and mediainfo over the
same files, and a tree of a million hard links (files per second, peak memory). Prints a Markdown
table; scripts/bench-scan runs it."""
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
    ap.add_argument("--python", default=None, help="the folder of the built Python package, for tagscope.scan")
    ap.add_argument("--callgrind-files", type=int, default=1000,
                    help="files for the instruction counts (valgrind's callgrind, -j 1); 0: none")
    ap.add_argument("--out", default=None)
    ap.add_argument("--command", default="python3 bench/scan.py")
    a = ap.parse_args()

    compare = os.path.join(a.build, "bench", "tagscope_compare")
    tagscope = os.path.join(a.build, "cli", "tagscope")
    cores = len(os.sched_getaffinity(0))
    jobs = sorted({j for j in (1, 2, 4, 8) if j <= cores} | {cores})
    helptext = subprocess.run([tagscope, "--help"], capture_output=True, text=True).stdout
    # Each output shape by its option; text has none. A shape is measured once the program has it.
    shapes = [("--json", ["--json"]), ("--jsonl", ["--jsonl"]), ("text", [])]
    shapes += [(o, [o]) for o in ("--csv", "--table") if o in helptext]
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
            for name, opts in shapes:
                for j in (1, cores):
                    s, _, rc = timed([tagscope] + opts + ["-r", "-j", str(j), sparse])
                    if rc != 0:
                        raise SystemExit(f"tagscope {name} -j {j} failed ({rc})")
                    warm.setdefault(f"{name} j{j}", []).append(s)
            log(f"warm round {r + 1}/{a.rounds} (load {os.getloadavg()[0]:.1f}): floor {warm['floor'][-1]:.3f} s, " +
                ", ".join(f"-j {j} {warm[f'j{j}'][-1]:.3f} s" for j in jobs))
        med = {k: statistics.median(v) for k, v in warm.items()}
        load_warm = os.getloadavg()[0]

        # Instructions, which the machine's other work does not change: callgrind over the first
        # files, one thread, the whole program run.
        instructions = {}
        if a.callgrind_files and shutil.which("valgrind"):
            few = os.path.join(tmp, "callgrind")
            os.makedirs(few)
            n = min(a.callgrind_files, a.files)
            for p in names[:n]:
                os.link(p, os.path.join(few, os.path.basename(p)))
            for name, opts in shapes:
                out = os.path.join(tmp, "callgrind.out")
                subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", tagscope] + opts +
                               ["-r", "-j", "1", few], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
                with open(out) as f:
                    total = next(int(line.split()[1]) for line in f if line.startswith(("summary:", "totals:")))
                instructions[name] = total / n
                log(f"callgrind {name}: {total / n:,.0f} instructions per file")

        # The Python module's scan over the same files, in a process of its own (the system
        # interpreter the module is built for), the scan alone timed.
        pyscan = {}
        if a.python and os.path.isdir(a.python):
            code = ("import sys, time, tagscope\n"
                    "paths = open(sys.argv[1]).read().split('\\n')[:-1]\n"
                    "for workers in (1, None):\n"
                    "    sum(1 for _ in tagscope.scan(paths, workers=workers))\n"
                    "    t = []\n"
                    "    for r in range(int(sys.argv[2])):\n"
                    "        s = time.perf_counter(); sum(1 for _ in tagscope.scan(paths, workers=workers))\n"
                    "        t.append(time.perf_counter() - s)\n"
                    "    print(workers or 0, sorted(t)[len(t) // 2])\n")
            listing = os.path.join(tmp, "paths.txt")
            with open(listing, "w") as f:
                f.write("".join(p + "\n" for p in names))
            env = dict(os.environ, PYTHONPATH=a.python)
            out = subprocess.run(["/usr/bin/python3", "-c", code, listing, str(a.rounds)], env=env,
                                 capture_output=True, text=True)
            if out.returncode == 0:
                for line in out.stdout.split("\n"):
                    if line:
                        w, t = line.split()
                        pyscan[int(w) or cores] = float(t)
                log("python scan: " + ", ".join(f"workers={w} {t:.3f} s" for w, t in pyscan.items()))
            else:
                log("python scan failed: " + out.stderr[-500:])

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
    P(f"Each output shape, warm, the same rounds (load average {load_warm:.1f} after them); instructions per file "
      f"from callgrind over {min(a.callgrind_files, a.files):,} of the files with -j 1 (the whole program run, "
      f"start-up included), which the machine's other work does not change:")
    P("")
    P(f"| shape | -j 1 seconds | × floor | -j {cores} seconds | × floor | speed-up | instructions per file |")
    P("|---|---:|---:|---:|---:|---:|---:|")
    for name, _ in shapes:
        t1, tn = med[f"{name} j1"], med[f"{name} j{cores}"]
        ins = f"{instructions[name]:,.0f}" if name in instructions else ""
        P(f"| {name} -r | {t1:.3f} | {t1 / med['floor']:.2f} | {tn:.3f} | {tn / med['floor']:.2f} | {t1 / tn:.2f} | {ins} |")
    P("")
    if pyscan:
        P(f"The Python module: `tagscope.scan(paths)` over the same {a.files:,} paths (the scan alone, records "
          f"made into dicts), median of {a.rounds} rounds:")
        P("")
        P("| scan | seconds | µs/file | × floor |")
        P("|---|---:|---:|---:|")
        for w, t in pyscan.items():
            label = "workers=1" if w == 1 else f"workers=None ({w} cores)"
            P(f"| tagscope.scan, {label} | {t:.3f} | {us(t):.2f} | {t / med['floor']:.2f} |")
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
