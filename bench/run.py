#!/usr/bin/env python3
"""The side-by-side run: generates the corpus, runs the contenders alternating, measures
system calls (strace -c), instructions (callgrind), bytes read and peak memory, runs the micro
benchmarks, and prints the Markdown table (also written to bench/results.md)."""
import argparse
import datetime
import json
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

NAMES = {
    "tagscope": "tagscope TMPEGplus",
    "taglib": "TagLib MPC::File",
    "floor1": "floor: one open",
    "floor6": "floor: six opens",
    "tagscope-wavpack": "tagscope WavPack + TagTexts",
    "taglib-wavpack": "TagLib WavPack::File",
}
# The WavPack corpus's contenders, run in the same rounds as the others.
WAVPACK = ["tagscope-wavpack@wavpack", "taglib-wavpack@wavpack", "floor1@wavpack"]
# The results file's sections written by hand (earlier runs, other comparisons) start with a
# heading of this level: a new run replaces what stands before the first of them.
KEPT = "\n## "


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, capture_output=True, text=True, **kw)


def parse_line(text):
    line = [l for l in text.splitlines() if l.startswith("contender=")][-1]
    return dict(kv.split("=", 1) for kv in line.split())


def machine():
    model, cores = platform.processor() or "unknown CPU", os.cpu_count()
    try:
        out = run(["lscpu"]).stdout
        m = re.search(r"^Model name:\s*(.+)$", out, re.M)
        if m:
            model = m.group(1).strip()
    except (OSError, subprocess.CalledProcessError):
        pass
    mem = ""
    try:
        with open("/proc/meminfo") as f:
            kb = int(f.readline().split()[1])
            mem = f", {kb / 1048576:.0f} GiB memory"
    except (OSError, ValueError, IndexError):
        pass
    return f"{model}, {cores} cores{mem}, Linux {platform.release()}"


def fs_type(path):
    try:
        return run(["df", "--output=fstype", path]).stdout.split()[-1]
    except (OSError, subprocess.CalledProcessError, IndexError):
        return "?"


def gbench_medians(report):
    """The median of each benchmark's repetitions, under the benchmark's own name, from Google
    Benchmark's JSON report. With one repetition it computes no aggregates and reports the run
    itself, which then stands for its median."""
    out = []
    for x in report["benchmarks"]:
        median = x.get("run_type") == "aggregate" and x.get("aggregate_name") == "median"
        single = x.get("run_type", "iteration") == "iteration" and x.get("repetitions", 1) <= 1
        if median or single:
            out.append(dict(x, name=x.get("run_name", x["name"]).split("/")[0]))
    return out
def strace_calls(path):
    """The calls of each kind in a `strace -c` summary."""
    calls = {}
    with open(path) as f:
        for line in f:
            p = line.split()
            if len(p) >= 5 and p[0][0].isdigit() and p[-1] != "total":
                calls[p[-1]] = int(p[3])
    return calls


def calls_per_file(c1, c2, n):
    """The calls of each kind a file between a run's summary c1 and one over n more files, c2,
    so that start-up counts nothing; kinds of less than 0.005 a file left out."""
    per = {k: (c2.get(k, 0) - c1.get(k, 0)) / n for k in set(c1) | set(c2)}
    return {k: v for k, v in per.items() if abs(v) >= 0.005}


class Bench:
    def __init__(self, args):
        self.a = args
        self.compare = os.path.join(args.build, "bench", "tagscope_compare")
        self.micro = os.path.join(args.build, "bench", "bench_readers")
        self.ui = os.path.join(args.build, "bench", "bench_ui")
        self.tmp = tempfile.mkdtemp(prefix="tagscope-bench-", dir=args.tmp)
        self.small = os.path.join(self.tmp, "small")
        self.big = os.path.join(self.tmp, "big")
        self.wavpack = os.path.join(self.tmp, "wavpack")

    def log(self, *msg):
        print(*msg, file=sys.stderr, flush=True)

    def contender(self, name, folder, count, warmup=0, prefix=(), passes=1):
        cmd = list(prefix) + [self.compare, name, folder, str(count)]
        if folder == self.wavpack:
            cmd.append("--wavpack")
        if warmup:
            cmd += ["--warmup", str(warmup)]
        if passes > 1:
            cmd += ["--passes", str(passes)]
        return subprocess.run(cmd, capture_output=True, text=True)

    def has_taglib(self):
        r = self.contender("taglib", self.small, 1)
        return r.returncode == 0

    def generate(self):
        os.makedirs(self.small)
        os.makedirs(self.big)
        self.log(f"corpus: {self.a.files} files in {self.small}, {self.a.big_files} with 50 MiB values in {self.big}")
        run([self.compare, "--write", self.small, str(self.a.files)])
        run([self.compare, "--write", self.big, str(self.a.big_files), "--big"])
        if self.a.wavpack_files:
            os.makedirs(self.wavpack)
            self.log(f"corpus: {self.a.wavpack_files} WavPack files in {self.wavpack}")
            run([self.compare, "--write", self.wavpack, str(self.a.wavpack_files), "--wavpack"])
            r = subprocess.run([self.compare, "--check", self.wavpack, str(self.a.wavpack_files), "--wavpack"],
                               capture_output=True, text=True)
            if r.returncode != 0:
                raise SystemExit(f"the contenders do not read the WavPack corpus as written:\n{r.stderr}")
        layout = lambda *x: dict(kv.split("=") for kv in run([self.compare, "--layout", *x]).stdout.split())
        self.layout_small = {k: int(v) for k, v in layout().items()}
        self.layout_big = {k: int(v) for k, v in layout("--big").items()}
        for folder, count, big in ((self.small, self.a.files, []), (self.big, self.a.big_files, ["--big"])):
            r = subprocess.run([self.compare, "--check", folder, str(count), *big], capture_output=True, text=True)
            if r.returncode != 0:
                raise SystemExit(f"the contenders do not read the corpus as written:\n{r.stderr}")
        du = run(["du", "-sk", self.tmp]).stdout.split()[0]
        self.disk_kb = int(du)

    def timed_rounds(self, names):
        """Each round runs every contender once, in turn; the median round counts."""
        runs = {n: [] for n in names}
        for r in range(self.a.rounds):
            for n in names:
                folder, count = {"big": (self.big, self.a.big_files), "same": (self.small, self.a.big_files),
                                 "wavpack": (self.wavpack, self.a.wavpack_files)}.get(
                    n.partition("@")[2], (self.small, self.a.files))
                c = n.split("@")[0]
                # The runs over the few large files, and over as many small ones, go over their
                # files again and again, as many loads as a run over the whole corpus, except
                # TagLib's, which reads 50 MiB a large file.
                passes = 1 if count == self.a.files or n == "taglib@big" else max(1, self.a.files // count)
                res = self.contender(c, folder, count, warmup=min(count, 1000), passes=passes)
                if res.returncode != 0:
                    raise SystemExit(f"{n} failed: {res.stdout}{res.stderr}")
                runs[n].append(parse_line(res.stdout))
            self.log(f"round {r + 1}/{self.a.rounds}: " +
                     ", ".join(f"{n} {float(runs[n][-1]['us_per_file']):.1f} us" for n in names))
        out = {}
        for n, rs in runs.items():
            us = sorted(float(x["us_per_file"]) for x in rs)
            out[n] = {
                "rounds": [float(x["us_per_file"]) for x in rs],
                "us": statistics.median(us),
                "us_min": us[0],
                "us_max": us[-1],
                "rchar": statistics.median(float(x["rchar_per_file"]) for x in rs),
                "syscr": statistics.median(float(x["syscr_per_file"]) for x in rs),
                "maxrss_kb": statistics.median(int(x["maxrss_kb"]) for x in rs),
            }
        return out

    def strace(self, name, folder, n1, n2):
        """System calls per file: the difference of two runs, so start-up counts nothing."""
        def counts(n):
            out = os.path.join(self.tmp, f"strace-{name}-{n}.txt")
            r = self.contender(name, folder, n, prefix=["strace", "-c", "-f", "-o", out])
            if r.returncode != 0:
                raise SystemExit(f"strace {name} failed: {r.stderr}")
            return strace_calls(out)
        per = calls_per_file(counts(n1), counts(n2), n2 - n1)
        return sum(per.values()), per

    def callgrind(self, name, folder, n):
        r = self.contender(name, folder, n, warmup=min(n, 20),
                           prefix=["valgrind", "--tool=callgrind", "--collect-atstart=no",
                                   "--callgrind-out-file=/dev/null"])
        m = re.search(r"Collected\s*:\s*(\d+)", r.stderr)
        if r.returncode != 0 or not m:
            raise SystemExit(f"callgrind {name} failed: {r.stderr[-2000:]}")
        return int(m.group(1)) / n

    def gbench(self, exe, flt=None):
        if not os.path.exists(exe):
            return []
        cmd = [exe, "--benchmark_format=json", f"--benchmark_min_time={self.a.min_time}",
               f"--benchmark_repetitions={self.a.repetitions}", "--benchmark_report_aggregates_only=true"]
        if flt:
            cmd.append(f"--benchmark_filter={flt}")
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", QT_ENABLE_HIGHDPI_SCALING="0", QT_FONT_DPI="96",
                   TAGSCOPE_BENCH_TMP=self.tmp, TAGSCOPE_BENCH_FOLDER_FILES=str(self.a.folder_files))
        r = subprocess.run(cmd, capture_output=True, text=True, env=env)
        if r.returncode != 0:
            self.log(f"{exe} failed:\n{r.stderr[-3000:]}")
            return []
        return gbench_medians(json.loads(r.stdout))

    def cleanup(self):
        shutil.rmtree(self.tmp, ignore_errors=True)


# Instructions per file of one load when each of its steps opened the file itself (the run of
# 2026-12-21 00:23 UTC), the mark that one open per load must not exceed.
INSTRUCTIONS_SIX_OPENS = 20638


def ratio(t, n, ref):
    """The median of the per-round time ratios: each round's contenders ran side by side, so
    the load of the machine at that moment cancels out."""
    return statistics.median(a / b for a, b in zip(t[n]["rounds"], t[ref]["rounds"]))


def duration(value, unit):
    ns = value * {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[unit]
    for limit, name in ((1e9, "s"), (1e6, "ms"), (1e3, "µs")):
        if ns >= limit:
            return f"{ns / limit:,.2f} {name}"
    return f"{ns:,.0f} ns"


def fmt(x, d=1):
    return f"{x:,.{d}f}"


def same_bytes(small, large):
    """Bytes read a file that do not grow with the file: the medians of /proc/self/io's counts
    over a run, which also count the reads of the counters themselves, a few bytes a file."""
    return abs(large - small) <= 0.01 * min(small, large)


def verdict(ok):
    return "met" if ok else "**missed**"


MP3_NAMES = {
    "mp3-tagscope": "tagscope: MPEGAudio + TagTexts, one open",
    "mp3-stream": "tagscope: MPEGAudio alone",
    "mp3-taglib": "TagLib MPEG::File",
    "mp3-floor": "floor: one open, head + first frame + tail",
}


def mp3_part(b, a):
    """The MP3 corpus: tagged VBR files with a LAME header and a cover in the ID3v2 tag, the
    cover 64 KiB or 50 MiB (holes); each contender in its own process, rounds alternating."""
    small, big = os.path.join(b.tmp, "mp3-small"), os.path.join(b.tmp, "mp3-big")
    os.makedirs(small)
    os.makedirs(big)
    b.log(f"MP3 corpus: {a.mp3_files} files in {small}, {a.mp3_big_files} with a 50 MiB picture in {big}")
    run([b.compare, "--write-mp3", small, str(a.mp3_files)])
    run([b.compare, "--write-mp3", big, str(a.mp3_big_files), "--big"])
    for folder, count, extra in ((small, a.mp3_files, []), (big, a.mp3_big_files, ["--big"])):
        r = subprocess.run([b.compare, "--check-mp3", folder, str(count), *extra], capture_output=True, text=True)
        if r.returncode != 0:
            raise SystemExit(f"the contenders do not read the MP3 corpus as written:\n{r.stderr}")
    layout = lambda *x: {k: int(v) for k, v in (kv.split("=") for kv in run([b.compare, "--layout-mp3", *x]).stdout.split())}
    ls, lb = layout(), layout("--big")
    taglib = subprocess.run([b.compare, "mp3-taglib", small, "1"], capture_output=True).returncode == 0
    names = ["mp3-tagscope", "mp3-stream"] + (["mp3-taglib"] if taglib else []) + ["mp3-floor",
             "mp3-tagscope@big", "mp3-floor@big"] + (["mp3-taglib@big"] if taglib else [])
    runs = {n: [] for n in names}
    for r in range(a.rounds):
        for n in names:
            c, _, where = n.partition("@")
            folder, count = (big, a.mp3_big_files) if where == "big" else (small, a.mp3_files)
            # The few large files are gone over as often as the small corpus, but by TagLib,
            # which reads each picture whole.
            passes = 1 if where != "big" or c == "mp3-taglib" else max(1, a.mp3_files // count)
            res = b.contender(c, folder, count, warmup=min(count, 1000), passes=passes)
            if res.returncode != 0:
                raise SystemExit(f"{n} failed: {res.stdout}{res.stderr}")
            runs[n].append(parse_line(res.stdout))
        b.log(f"MP3 round {r + 1}/{a.rounds}: " +
              ", ".join(f"{n} {float(runs[n][-1]['us_per_file']):.1f} us" for n in names))
    t = {n: {"rounds": [float(x["us_per_file"]) for x in rs],
             "us": statistics.median(float(x["us_per_file"]) for x in rs),
             "rchar": statistics.median(float(x["rchar_per_file"]) for x in rs),
             "syscr": statistics.median(float(x["syscr_per_file"]) for x in rs),
             "maxrss_kb": statistics.median(int(x["maxrss_kb"]) for x in rs)} for n, rs in runs.items()}
    b.log("MP3 callgrind ...")
    ir = {}
    for n in names:
        c, _, where = n.partition("@")
        if n == "mp3-taglib@big":
            continue   # 50 MiB a file under callgrind takes minutes; its time says enough
        ir[n] = b.callgrind(c, big if where else small, min(20, a.mp3_big_files) if where else a.callgrind_files)

    lines = []
    P = lines.append
    P(f"MP3 corpus: {a.mp3_files:,} files of {ls['file_size']:,} bytes (sparse) as lame and a tagger leave them: an "
      f"ID3v2.3 tag of six text frames, a comment and a 64 KiB front cover (a hole; {ls['id3v2_size']:,} bytes of tag), "
      f"LAME's Xing frame of a VBR stream ({ls['frames']:,} frames, delay 576, padding 1,104) and frames of several "
      f"bit rates, {ls['audio_size']:,} bytes of audio (a hole but for the frames at its start and end), an ID3v1 "
      f"tag; {a.mp3_big_files} more with a 50 MiB cover ({lb['file_size']:,} bytes). {a.rounds} rounds alternating, "
      f"instructions from callgrind over {a.callgrind_files} files (20 for the large ones).")
    P("")
    P("| contender | µs/file | reads/file | instructions/file | bytes read/file | time vs floor | time vs TagLib |")
    P("|---|---:|---:|---:|---:|---:|---:|")
    for n in names:
        c, _, where = n.partition("@")
        label = MP3_NAMES[c] + (" (50 MiB cover)" if where else "")
        ref = "mp3-floor@big" if where else "mp3-floor"
        tl = "mp3-taglib@big" if where else "mp3-taglib"
        P("| " + " | ".join([
            label, fmt(t[n]["us"]), fmt(t[n]["syscr"], 0),
            fmt(ir[n], 0) if n in ir else "-", fmt(t[n]["rchar"], 0),
            f"{ratio(t, n, ref):.2f}", f"{ratio(t, n, tl):.3g}" if tl in t else "-"]) + " |")
    P("")
    r1, rs = ratio(t, "mp3-tagscope", "mp3-floor"), ratio(t, "mp3-stream", "mp3-floor")
    P("| target | measured | |")
    P("|---|---|---|")
    P(f"| time per file at most 1.5 × the floor (one open, a read at the head, the first frame, the tail) "
      f"| {r1:.2f} × with the tag readers; the stream reader alone {rs:.2f} × | {verdict(r1 <= 1.5)} |")
    if taglib:
        rt = ratio(t, "mp3-tagscope", "mp3-taglib")
        P(f"| time per file at most 0.5 × TagLib's | {rt:.2f} × | {verdict(rt <= 0.5)} |")
    bs, bb = t["mp3-tagscope"]["rchar"], t["mp3-tagscope@big"]["rchar"]
    P(f"| bytes read a file independent of the cover's size | {bs:,.0f} (64 KiB cover), {bb:,.0f} (50 MiB) "
      f"| {verdict(same_bytes(bs, bb))} |")
    P("")
    lines += mp3_walk_part(b, a)
    return "\n".join(lines)


MP3_WALK_NAMES = {
    "mp3-tagscope": "tagscope: MPEGAudio + TagTexts, one open",
    "mp3-stream": "tagscope: MPEGAudio alone",
    "mp3-taglib": "TagLib MPEG::File",
    "mp3-floor1": "floor: one open (head and tail)",
    "mp3-walkfloor": "floor: one open and a 4-byte read a frame",
}
# What walks the frames: gone over once a round; the others, a few µs a file, as often as
# needed for a run of some length.
MP3_WALKERS = ("mp3-tagscope", "mp3-stream", "mp3-walkfloor")


def times(x):
    """A ratio of times that may be in the thousands or a small fraction."""
    return f"{x:,.0f}" if x >= 100 else f"{x:.2f}" if x >= 0.1 else f"{x:.3g}"


def mp3_walk_part(b, a):
    """VBR MP3 files without a VBR header, whose frame headers the reader walks: 3-minute
    streams, and 60-minute ones past the walk's 64 MiB, whose count is then estimated. Time,
    system calls (strace -c), reads and bytes read (/proc/self/io), instructions (callgrind)
    against the one-open floor, the floor of a 4-byte read a frame, and TagLib."""
    if not a.mp3_walk_files and not a.mp3_long_files:
        return []
    corpora = {}
    for kind, count, extra in (("walk", a.mp3_walk_files, []), ("long", a.mp3_long_files, ["--long"])):
        if not count:
            continue
        folder = os.path.join(b.tmp, f"mp3-{kind}")
        os.makedirs(folder)
        b.log(f"MP3 corpus without a VBR header: {count} files in {folder}")
        run([b.compare, "--write-mp3-walk", folder, str(count), *extra])
        r = subprocess.run([b.compare, "--check-mp3-walk", folder, str(count), *extra], capture_output=True, text=True)
        if r.returncode != 0:
            raise SystemExit(f"the contenders do not read the MP3 corpus without a VBR header as written:\n{r.stderr}")
        facts = dict(kv.split("=") for kv in r.stdout.split() if "=" in kv)
        layout = {k: int(v) for k, v in (kv.split("=") for kv in run([b.compare, "--layout-mp3-walk", *extra]).stdout.split())}
        corpora[kind] = (folder, count, {k: int(v) for k, v in facts.items()}, layout)
    taglib = subprocess.run([b.compare, "mp3-taglib", next(iter(corpora.values()))[0], "1"],
                            capture_output=True).returncode == 0
    contenders = [c for c in MP3_WALK_NAMES if taglib or c != "mp3-taglib"]
    names = [f"{c}@{kind}" for kind in corpora for c in contenders]
    runs = {n: [] for n in names}
    for r in range(a.rounds):
        for n in names:
            c, _, kind = n.partition("@")
            folder, count = corpora[kind][:2]
            passes = 1 if c in MP3_WALKERS else max(1, 2000 // count)
            res = b.contender(c, folder, count, warmup=count, passes=passes)
            if res.returncode != 0:
                raise SystemExit(f"{n} failed: {res.stdout}{res.stderr}")
            runs[n].append(parse_line(res.stdout))
        b.log(f"MP3 walk round {r + 1}/{a.rounds}: " +
              ", ".join(f"{n} {float(runs[n][-1]['us_per_file']):.1f} us" for n in names))
    t = {n: {"rounds": [float(x["us_per_file"]) for x in rs],
             "us": statistics.median(float(x["us_per_file"]) for x in rs),
             "rchar": statistics.median(float(x["rchar_per_file"]) for x in rs),
             "syscr": statistics.median(float(x["syscr_per_file"]) for x in rs)} for n, rs in runs.items()}
    b.log("MP3 walk strace and callgrind ...")
    sc, ir = {}, {}
    for n in names:
        c, _, kind = n.partition("@")
        folder, count = corpora[kind][:2]
        half = max(1, count // 2)
        sc[n] = b.strace(c, folder, half, 2 * half) if count >= 2 else (float("nan"), {})
        ir[n] = b.callgrind(c, folder, min(count, 5))

    L = []
    P = L.append
    P("### MP3 without a VBR header: the walk of the frame headers")
    P("")
    P("VBR streams without a Xing, VBRI or LAME header, as `lame -t` or a cut leaves them: an ID3v2.3 tag of six text "
      "frames and a comment, MPEG-1 Layer III frames at 44.1 kHz of 128 to 256 kbit/s (192 on average) of which only "
      "the four header bytes are written (the rest zeros), an ID3v1 tag. The reader walks the frame headers, one "
      "4-byte read a frame, for at most 64 MiB of audio or 200,000 frames, and estimates the rest from the frames "
      "walked. The floors: open, fstat, a 4 KiB read at the head and at the tail, close; and the same with a "
      "4-byte pread at each frame within the same bounds.")
    P("")
    for kind, (folder, count, facts, layout) in corpora.items():
        secs = layout["samples"] / 44100
        got = facts["tagscope_samples"] / 44100
        how = "counted" if facts["counted"] else "estimated, with a warning"
        tl = f"; TagLib {facts['taglib_ms'] / 1000:,.1f} s" if facts.get("taglib_ms", -1) >= 0 else ""
        P(f"- {'3-minute' if kind == 'walk' else '60-minute'} streams: {count} files of {layout['file_size']:,} bytes, "
          f"{layout['frames']:,} frames ({layout['samples']:,} samples, {secs:,.2f} s); tagscope "
          f"{facts['tagscope_frames']:,} frames, {facts['tagscope_samples']:,} samples ({got:,.2f} s, {how}){tl}.")
    P("")
    P(f"{a.rounds} rounds alternating; system calls from `strace -c -f` (difference of two runs), instructions from "
      f"callgrind over at most 5 files.")
    P("")
    P("| contender | µs/file | system calls/file | reads/file | bytes read/file | instructions/file | "
      "time vs one-open floor | time vs walk floor | time vs TagLib |")
    P("|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    for n in names:
        c, _, kind = n.partition("@")
        label = MP3_WALK_NAMES[c] + (", 3 min" if kind == "walk" else ", 60 min")
        tl = f"mp3-taglib@{kind}"
        P("| " + " | ".join([
            label, fmt(t[n]["us"]), fmt(sc[n][0], 0), fmt(t[n]["syscr"], 0), fmt(t[n]["rchar"], 0), fmt(ir[n], 0),
            times(ratio(t, n, 'mp3-floor1@' + kind)), times(ratio(t, n, 'mp3-walkfloor@' + kind)),
            times(ratio(t, n, tl)) if tl in t else "-"]) + " |")
    P("")
    P("System calls per file, by kind: " + "; ".join(
        f"{MP3_WALK_NAMES[n.partition('@')[0]].split(':')[0]} ({'3 min' if n.endswith('@walk') else '60 min'}): " +
        ", ".join(f"{k} {v:,.0f}" for k, v in sorted(sc[n][1].items(), key=lambda kv: -kv[1]))
        for n in names if n.partition("@")[0] in ("mp3-tagscope", "mp3-taglib")) + ".")
    P("")
    return L


# The corpora of a program of their own (bench/CorpusMain.h): M4A (bench/M4A.h,
# tagscope_compare_m4a), moov behind mdat, a cover last; Opus (bench/Opus.h,
# tagscope_compare_opus), a picture over the comment's pages. "counts": system calls from
# strace -c (the difference of two runs) and instructions from callgrind beside the times.
M4A = {
    "key": "m4a",
    "title": "M4A",
    "names": {
        "tagscope": "tagscope MP4 (+ ID3v1, APE)",
        "taglib": "TagLib MP4::File",
        "floor": "floor: one open, four reads",
    },
    "counts": False,
    "describe": lambda a, ls, lb: (
        f"M4A corpus: {a.m4a_files:,} AAC files of {ls['file_size']:,} bytes as ffmpeg writes them without "
        f"faststart (ftyp, mdat of {ls['audio']:,} bytes, then moov with a sample-size table of "
        f"{ls['packets']:,} entries and nine iTunes items and a {ls['cover']:,}-byte cover last), sparse; "
        f"{a.m4a_big_files} large ones of {lb['file_size']:,} bytes ({lb['audio']:,} bytes of audio, "
        f"{lb['packets']:,} table entries, a {lb['cover']:,}-byte cover). The floor: open, fstat, a 4 KiB pread "
        f"at the head, at moov, at udta behind the sample tables and at the tail, close. {a.rounds} rounds "
        f"alternating; medians."),
}
OPUS = {
    "key": "opus",
    "title": "Opus",
    "names": {
        "tagscope": "tagscope Ogg (+ Vorbis comment)",
        "taglib": "TagLib Ogg::Opus::File",
        "floor": "floor: one open, a 4 KiB read at the head, a page's greatest size at the end",
    },
    "counts": True,
    "describe": lambda a, ls, lb: (
        f"Opus corpus: {a.opus_files:,} files of {ls['file_size']:,} bytes as opusenc writes them with --picture "
        f"(OpusHead; an OpusTags packet of {ls['comment_bytes']:,} bytes over {ls['comment_pages']} pages of "
        f"255 lacing values: nine text fields, R128_TRACK_GAIN and a METADATA_BLOCK_PICTURE of a "
        f"{ls['picture']:,}-byte picture; {ls['audio']:,} bytes of audio, a hole but for its first page and "
        f"the last two); {a.opus_big_files} large ones of {lb['file_size']:,} bytes ({lb['audio']:,} bytes of "
        f"audio, a {lb['picture']:,}-byte picture over {lb['comment_pages']} pages). {a.rounds} rounds "
        f"alternating; medians; system calls from `strace -c -f` (the difference of two runs), instructions "
        f"from `valgrind --tool=callgrind`."),
}


def corpus_section(a, tmp, corpus):
    """Times one such corpus: tagscope against TagLib and against the floor of one open and the
    reads the format makes a reader make; the same for the large files (more audio, a larger
    picture), whose bytes read should be the small files'. Returns the lines."""
    key, title, names_of = corpus["key"], corpus["title"], corpus["names"]
    exe = os.path.join(a.build, "bench", f"tagscope_compare_{key}")
    if not os.path.exists(exe):
        return []
    files, big_files = getattr(a, f"{key}_files"), getattr(a, f"{key}_big_files")
    small, big = os.path.join(tmp, key), os.path.join(tmp, f"{key}-big")
    os.makedirs(small)
    os.makedirs(big)
    print(f"{title} corpus: {files} files in {small}, {big_files} large ones in {big}", file=sys.stderr)
    run([exe, "--write", small, str(files)])
    run([exe, "--write", big, str(big_files), "--big"])
    for folder, count, extra in ((small, files, []), (big, big_files, ["--big"])):
        r = subprocess.run([exe, "--check", folder, str(count), *extra], capture_output=True, text=True)
        if r.returncode != 0:
            raise SystemExit(f"the contenders do not read the {title} corpus as written:\n{r.stderr}")
    layout = lambda *x: {k: int(v) for k, v in (kv.split("=") for kv in run([exe, "--layout", *x]).stdout.split())}
    ls, lb = layout(), layout("--big")
    taglib = subprocess.run([exe, "taglib", small, "1"], capture_output=True).returncode == 0
    names = ["tagscope"] + (["taglib"] if taglib else []) + ["floor", "tagscope@big", "floor@big"] + \
            (["taglib@big"] if taglib else [])
    where = lambda kind: (big, big_files, ["--big"]) if kind else (small, files, [])
    runs = {n: [] for n in names}
    for r in range(a.rounds):
        for n in names:
            c, _, kind = n.partition("@")
            folder, count, extra = where(kind)
            # The few large files are gone over as many times as the small ones, but TagLib's
            # runs, which read the whole picture.
            passes = 1 if not kind or c == "taglib" else max(1, files // count)
            cmd = [exe, c, folder, str(count), "--warmup", str(min(count, 500)), "--passes", str(passes), *extra]
            res = subprocess.run(cmd, capture_output=True, text=True)
            if res.returncode != 0:
                raise SystemExit(f"{title} {n} failed: {res.stdout}{res.stderr}")
            runs[n].append(parse_line(res.stdout))
        print(f"{title} round {r + 1}/{a.rounds}: " +
              ", ".join(f"{n} {float(runs[n][-1]['us_per_file']):.1f} us" for n in names), file=sys.stderr)

    def strace(n):
        c, _, kind = n.partition("@")
        folder, count, extra = where(kind)
        m = max(1, min(a.strace_files, count) // 2)
        totals = []
        for k in (m, 2 * m):
            out = os.path.join(tmp, f"strace-{key}-{c}-{kind}-{k}.txt")
            run(["strace", "-c", "-f", "-o", out, exe, c, folder, str(k), *extra])
            totals.append(strace_calls(out))
        return calls_per_file(*totals, m)

    def callgrind(n):
        c, _, kind = n.partition("@")
        folder, count, extra = where(kind)
        k = min(a.callgrind_files if not kind else 4, count)
        r = subprocess.run(["valgrind", "--tool=callgrind", "--collect-atstart=no", "--callgrind-out-file=/dev/null",
                            exe, c, folder, str(k), "--warmup", str(min(k, 20)), *extra],
                           capture_output=True, text=True)
        m = re.search(r"Collected\s*:\s*(\d+)", r.stderr)
        return int(m.group(1)) / k if r.returncode == 0 and m else None

    sc, ir = {}, {}
    if corpus["counts"]:
        print(f"{title}: strace -c, callgrind ...", file=sys.stderr)
        tools = shutil.which("strace"), shutil.which("valgrind")
        sc = {n: strace(n) for n in names} if tools[0] else {}
        # TagLib over the large pictures under callgrind takes minutes; its time says enough.
        ir = {n: callgrind(n) for n in names if n != "taglib@big"} if tools[1] else {}

    us = lambda n: statistics.median(float(x["us_per_file"]) for x in runs[n])
    med = lambda n, k: statistics.median(float(x[k]) for x in runs[n])
    rat = lambda n, ref: statistics.median(float(x["us_per_file"]) / float(y["us_per_file"])
                                           for x, y in zip(runs[n], runs[ref]))
    counts = corpus["counts"]
    L = [corpus["describe"](a, ls, lb), ""]
    L.append("| contender | µs/file | CPU µs/file | " + ("system calls/file | " if counts else "") +
             "read calls/file | bytes read/file | " + ("instructions/file | " if counts else "") +
             "peak RSS | time vs floor | time vs TagLib |")
    L.append("|---|" + "---:|" * (9 if counts else 7))
    for n in names:
        c, _, kind = n.partition("@")
        L.append("| " + " | ".join([
            names_of[c] + (" (large files)" if kind else ""), fmt(us(n)), fmt(med(n, "cpu_us_per_file"))] +
            ([fmt(sum(sc[n].values())) if n in sc else "-"] if counts else []) +
            [f"{med(n, 'syscr_per_file'):.2f}", fmt(med(n, "rchar_per_file"), 0)] +
            ([fmt(ir[n], 0) if ir.get(n) else "-"] if counts else []) + [
            f"{med(n, 'maxrss_kb') / 1024:.1f} MiB",
            f"{rat(n, 'floor' + ('@big' if kind else '')):.2f}",
            f"{rat(n, 'taglib' + ('@big' if kind else '')):.3g}" if taglib else "-"]) + " |")
    L.append("")
    if sc:
        L.append("System calls per file, by kind: " + "; ".join(
            f"{names_of[n.partition('@')[0]].split(':')[0]}{' (large files)' if '@' in n else ''}: " +
            ", ".join(f"{k} {v:g}" for k, v in sorted(sc[n].items(), key=lambda kv: -kv[1]))
            for n in names) + ".")
        L.append("")
    rf, rfb = rat("tagscope", "floor"), rat("tagscope@big", "floor@big")
    bs, bb = med("tagscope", "rchar_per_file"), med("tagscope@big", "rchar_per_file")
    L.append(f"| {title} target | measured | |")
    L.append("|---|---|---|")
    L.append(f"| time at most 1.5 × the floor | {rf:.2f} × (large files {rfb:.2f} ×) | {verdict(rf <= 1.5 and rfb <= 1.5)} |")
    if taglib:
        rt = rat("tagscope", "taglib")
        L.append(f"| time at most 0.5 × TagLib's | {rt:.2f} × | {verdict(rt <= 0.5)} |")
    L.append(f"| bytes read independent of the audio and the picture | {bs:,.0f} (small) against {bb:,.0f} (large) "
             f"| {verdict(same_bytes(bs, bb))} |")
    L.append("")
    return L


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--build", required=True)
    ap.add_argument("--files", type=int, default=10000)
    ap.add_argument("--big-files", type=int, default=200)
    ap.add_argument("--wavpack-files", type=int, default=10000, help="0 leaves the WavPack corpus out")
    ap.add_argument("--rounds", type=int, default=11)
    ap.add_argument("--strace-files", type=int, default=1000)
    ap.add_argument("--callgrind-files", type=int, default=200)
    ap.add_argument("--folder-files", type=int, default=100000)
    ap.add_argument("--min-time", type=float, default=0.5)
    ap.add_argument("--repetitions", type=int, default=3)
    ap.add_argument("--tmp", default=None)
    ap.add_argument("--out", default=None)
    ap.add_argument("--command", default="python3 bench/run.py")
    ap.add_argument("--mp3-files", type=int, default=2000)
    ap.add_argument("--mp3-big-files", type=int, default=50)
    ap.add_argument("--mp3-walk-files", type=int, default=20,
                    help="3-minute MP3 files without a VBR header (0 leaves them out)")
    ap.add_argument("--mp3-long-files", type=int, default=2,
                    help="60-minute MP3 files without a VBR header, past the walk's bounds (0 leaves them out)")
    ap.add_argument("--only", choices=("all", "mp3"), default="all",
                    help="mp3: the MP3 corpus alone (its table goes to mp3-results.md beside --out)")
    ap.add_argument("--m4a-files", type=int, default=2000)
    ap.add_argument("--m4a-big-files", type=int, default=50)
    ap.add_argument("--m4a-only", action="store_true", help="the M4A corpus alone; bench/results.md unchanged")
    ap.add_argument("--opus-files", type=int, default=2000)
    ap.add_argument("--opus-big-files", type=int, default=20)
    ap.add_argument("--opus-only", action="store_true", help="the Opus corpus alone; bench/results.md unchanged")
    a = ap.parse_args()

    if a.m4a_only or a.opus_only:
        tmp = tempfile.mkdtemp(prefix="tagscope-bench-", dir=a.tmp)
        try:
            lines = (corpus_section(a, tmp, M4A) if a.m4a_only else []) + \
                    (corpus_section(a, tmp, OPUS) if a.opus_only else [])
        finally:
            shutil.rmtree(tmp, ignore_errors=True)
        now = datetime.datetime.now(datetime.timezone.utc)
        print(f"Measured {now:%Y-%m-%d %H:%M} UTC on {machine()}; warm page cache. Command: `{a.command}`.\n")
        print("\n".join(lines))
        return

    b = Bench(a)
    mp3_out = os.path.join(os.path.dirname(a.out), "mp3-results.md") if a.out else None
    try:
        mp3_text = mp3_part(b, a)
    except BaseException:
        b.cleanup()
        raise
    now = datetime.datetime.now(datetime.timezone.utc)
    mp3_text = (f"Measured {now:%Y-%m-%d %H:%M} UTC on {machine()}; corpus on "
                f"{fs_type(a.tmp or tempfile.gettempdir())}, warm page cache. Command: `{a.command}`.\n\n" + mp3_text)
    if mp3_out:
        with open(mp3_out, "w", encoding="utf-8") as f:
            f.write("# Benchmark results: the MP3 corpus\n\n" + mp3_text)
    if a.only == "mp3":
        b.cleanup()
        print(mp3_text)
        return

    try:
        b.generate()
        taglib = b.has_taglib()
        names = ["tagscope"] + (["taglib"] if taglib else []) + ["floor1", "floor6", "tagscope@big"] + \
                (["taglib@big"] if taglib else []) + ["floor6@big"]
        wavpack = [n for n in WAVPACK if a.wavpack_files and (taglib or not n.startswith("taglib"))]
        # The large files are compared with as many small ones, in the same kind of run.
        t = b.timed_rounds(names + ["tagscope@same", "floor6@same"] + wavpack)

        b.log("strace -c ...")
        n1, n2 = a.strace_files, 2 * a.strace_files
        sc = {}
        for n in names:
            c = n.split("@")[0]
            folder, (m1, m2) = (b.big, (a.big_files // 2, a.big_files)) if n.endswith("@big") else (b.small, (n1, n2))
            sc[n] = b.strace(c, folder, m1, m2)
        for n in wavpack:
            m = min(a.strace_files, a.wavpack_files // 2) or 1
            sc[n] = b.strace(n.split("@")[0], b.wavpack, m, 2 * m)

        b.log("callgrind ...")
        ir = {}
        for n in names:
            c = n.split("@")[0]
            if n.endswith("@big"):
                if c == "taglib":
                    continue   # 50 MiB a file under callgrind takes minutes; its time says enough
                if c != "tagscope":
                    ir[n] = b.callgrind(c, b.big, min(20, a.big_files))
                    continue
                ir[n] = b.callgrind(c, b.big, min(20, a.big_files))
            else:
                ir[n] = b.callgrind(c, b.small, a.callgrind_files)
        for n in wavpack:
            ir[n] = b.callgrind(n.split("@")[0], b.wavpack, min(a.callgrind_files, a.wavpack_files))

        m4a = corpus_section(a, b.tmp, M4A) + corpus_section(a, b.tmp, OPUS)

        b.log("micro benchmarks ...")
        micro = b.gbench(b.micro)
        ui = b.gbench(b.ui)
    finally:
        b.cleanup()

    ls, lb = b.layout_small, b.layout_big
    ref_t = t["taglib"]["us"] if taglib else None
    ref_ir = ir.get("taglib")
    f6, f1 = t["floor6"], t["floor1"]

    now = datetime.datetime.now(datetime.timezone.utc)
    lines = []
    P = lines.append
    P(f"Measured {now:%Y-%m-%d %H:%M} UTC on {machine()}; corpus on {fs_type(a.tmp or tempfile.gettempdir())}, "
      f"warm page cache. Command: `{a.command}`.")
    P("")
    P(f"Corpus: {a.files:,} SV7 files of {ls['file_size']:,} bytes each (sparse: {b.disk_kb // 1024} MiB on disk for "
      f"all of them with the large ones) with an ID3v2.3 tag of 12 text frames ({ls['id3v2_size']} bytes), "
      f"an APEv2 tag of 9 items ({ls['ape_size']} bytes) and an ID3v1 tag; "
      f"{a.big_files} more with a 50 MiB picture frame in the ID3v2 tag and a 50 MiB cover item in the APE tag "
      f"({lb['file_size']:,} bytes). One process a contender and corpus, {a.rounds} rounds alternating; times are the "
      f"median round, ratios the median of the per-round ratios; "
      f"system calls from `strace -c -f` (difference of a {n1:,}- and a {n2:,}-file run), "
      f"instructions from `valgrind --tool=callgrind` over {a.callgrind_files} files (20 for the large ones), "
      f"bytes read from /proc/self/io rchar, peak memory from VmHWM.")
    P("")
    hdr = "| contender | µs/file | system calls/file | instructions/file | bytes read/file | peak RSS | time vs TagLib | time vs one-open floor | time vs six-open floor | calls vs six-open floor | instructions vs TagLib |"
    P(hdr)
    P("|" + "|".join(["---"] + ["---:"] * 10) + "|")
    for n in names:
        label = NAMES[n.split("@")[0]] + (" (50 MiB values)" if n.endswith("@big") else "")
        r = t[n]
        calls = sc[n][0]
        irn = ir.get(n)
        P("| " + " | ".join([
            label,
            fmt(r["us"]),
            fmt(calls),
            fmt(irn, 0) if irn else "-",
            fmt(r["rchar"], 0),
            f"{r['maxrss_kb'] / 1024:.1f} MiB",
            f"{ratio(t, n, 'taglib'):.2f}" if ref_t else "-",
            f"{ratio(t, n, 'floor1'):.2f}",
            f"{ratio(t, n, 'floor6'):.2f}",
            f"{calls / sc['floor6'][0]:.2f}",
            f"{irn / ref_ir:.3f}" if irn and ref_ir else "-",
        ]) + " |")
    P("")
    P("System calls per file, by kind: " + "; ".join(
        f"{NAMES[n.split('@')[0]]}{' (50 MiB)' if n.endswith('@big') else ''}: " +
        ", ".join(f"{k} {v:g}" for k, v in sorted(sc[n][1].items(), key=lambda kv: -kv[1]))
        for n in names) + ".")
    P("")
    if wavpack:
        P(f"WavPack corpus: {a.wavpack_files:,} files of 5 MB (sparse) each: the first block of a 16-bit "
          f"stereo stream as wavpack writes it (its length stored, its bit stream a hole), the same APEv2 tag and "
          f"ID3v1 tag; tagscope reads it as the inspector does (tagscope::WavPack and tagscope::TagTexts over one "
          f"open file), TagLib with WavPack::File (average accuracy) and its APE and ID3v1 tags.")
        P("")
        P("| contender | µs/file | system calls/file | instructions/file | bytes read/file | time vs one-open floor | time vs TagLib |")
        P("|---|---:|---:|---:|---:|---:|---:|")
        for n in wavpack:
            r = t[n]
            P("| " + " | ".join([
                NAMES[n.split("@")[0]], fmt(r["us"]), fmt(sc[n][0]),
                fmt(ir[n], 0) if ir.get(n) else "-", fmt(r["rchar"], 0),
                f"{ratio(t, n, 'floor1@wavpack'):.2f}",
                f"{ratio(t, n, 'taglib-wavpack@wavpack'):.2f}" if "taglib-wavpack@wavpack" in t else "-",
            ]) + " |")
        P("")

    # Targets
    ts, tb, tsame = t["tagscope"], t["tagscope@big"], t["tagscope@same"]
    windows_small, windows_big = 2, 4
    budget_small = ls["needed_bytes"] + windows_small * 4096
    budget_big = lb["needed_bytes"] + windows_big * 4096
    fill = {x["name"]: x for x in ui}
    P("| target | measured | |")
    P("|---|---|---|")
    r6 = ratio(t, "tagscope", "floor6")
    P(f"| time per file at most 1.25 × the six-open floor | {r6:.2f} × | {verdict(r6 <= 1.25)} |")
    if ref_t:
        rt = ratio(t, "tagscope", "taglib")
        P(f"| faster than TagLib | {rt:.2f} × TagLib's time | {verdict(rt < 1)} |")
    P(f"| system calls per file at most 1.25 × the six-open floor's | {sc['tagscope'][0]:g} against {sc['floor6'][0]:g} "
      f"({sc['tagscope'][0] / sc['floor6'][0]:.2f} ×) | {verdict(sc['tagscope'][0] <= 1.25 * sc['floor6'][0])} |")
    P(f"| bytes read: fixed parts, frame and item headers, 250 bytes a value, plus a 4 KiB read-ahead window a walk "
      f"| {ts['rchar']:,.0f} of at most {budget_small:,} (small); {tb['rchar']:,.0f} of at most {budget_big:,} (50 MiB values) "
      f"| {verdict(ts['rchar'] <= budget_small and tb['rchar'] <= budget_big)} |")
    if ref_ir:
        P(f"| instructions per file at most 1/10 of TagLib's | {ir['tagscope']:,.0f} against {ref_ir:,.0f} "
          f"({ir['tagscope'] / ref_ir:.3f} ×) | {verdict(ir['tagscope'] <= ref_ir / 10)} |")
    r1 = ratio(t, "tagscope", "floor1")
    P(f"| one open per load: time per file at most 1.3 × the one-open floor (our type check, a stat, included) "
      f"| {r1:.2f} × | {verdict(r1 <= 1.3)} |")
    P(f"| one open per load: at most 8 system calls per file | {sc['tagscope'][0]:g} | {verdict(sc['tagscope'][0] <= 8)} |")
    P(f"| one open per load: instructions per file not above those of six opens a load "
      f"({INSTRUCTIONS_SIX_OPENS:,} on 2026-12-21) | {ir['tagscope']:,.0f} | {verdict(ir['tagscope'] <= INSTRUCTIONS_SIX_OPENS)} |")
    rb = ratio(t, "tagscope@big", "tagscope@same")
    P(f"| 50 MiB values: time within 20 % of a small file ({a.big_files} files of each) | {tb['us']:.1f} against "
      f"{tsame['us']:.1f} µs ({rb - 1:+.0%}) | {verdict(rb <= 1.2)} |")
    P(f"| (for comparison: the six-open floor on the same files) | {t['floor6@big']['us']:.1f} µs, "
      f"{ratio(t, 'floor6@big', 'floor6@same') - 1:+.0%} against as many small files | |")
    P(f"| 50 MiB values: peak memory within 2 MiB of a small file ({a.big_files} files of each) | "
      f"{tb['maxrss_kb'] / 1024:.1f} against {tsame['maxrss_kb'] / 1024:.1f} MiB "
      f"| {verdict(tb['maxrss_kb'] - tsame['maxrss_kb'] <= 2048)} |")
    if wavpack:
        wt = t["tagscope-wavpack@wavpack"]
        wf = ratio(t, "tagscope-wavpack@wavpack", "floor1@wavpack")
        P(f"| WavPack corpus: time per file at most 1.5 × the one-open floor | {wt['us']:.1f} against "
          f"{t['floor1@wavpack']['us']:.1f} µs ({wf:.2f} ×) | {verdict(wf <= 1.5)} |")
        if "taglib-wavpack@wavpack" in t:
            wl = ratio(t, "tagscope-wavpack@wavpack", "taglib-wavpack@wavpack")
            P(f"| WavPack corpus: at most 0.5 × TagLib's time | {wt['us']:.1f} against "
              f"{t['taglib-wavpack@wavpack']['us']:.1f} µs ({wl:.2f} ×) | {verdict(wl <= 0.5)} |")
    sparse = {x["name"]: x for x in micro}.get("BM_APEtag_Sparse2GiB")
    if sparse:
        ms = sparse["real_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1, "s": 1e3}[sparse["time_unit"]]
        P(f"| the 2 GiB + 32-byte sparse APE file (0x7FFFFFFF items claimed) answered in under 100 ms "
          f"| {duration(sparse['real_time'], sparse['time_unit'])} | {verdict(ms < 100)} |")
    if "BM_FileListFill" in fill and "BM_ReaddirSort" in fill:
        ff, rs = fill["BM_FileListFill"], fill["BM_ReaddirSort"]
        fr = ff["real_time"] / rs["real_time"]
        P(f"| a {a.folder_files:,}-file folder fills the file list within 1.5 × a plain readdir-and-sort "
          f"| {ff['real_time']:.1f} against {rs['real_time']:.1f} {ff['time_unit']} ({fr:.2f} ×) | {verdict(fr <= 1.5)} |")
    P("")
    if micro or ui:
        runs = f"median of {a.repetitions} repetitions" if a.repetitions > 1 else "one run each"
        P(f"Micro benchmarks (Google Benchmark, {runs}; a reader loads one file again "
          f"and again, so its pages and inode stay hot; the folder holds {a.folder_files:,} empty files that all "
          f"match the mask; the window opens on a folder of 100 corpus files):")
        P("")
        P("| benchmark | time | CPU |")
        P("|---|---:|---:|")
        for x in micro + ui:
            P(f"| {x['name']} | {duration(x['real_time'], x['time_unit'])} | {duration(x['cpu_time'], x['time_unit'])} |")
        P("")

    lines += m4a
    text = "\n".join(lines)
    print(text)
    print(mp3_text)
    if a.out:
        kept = ""
        if os.path.exists(a.out):
            with open(a.out, encoding="utf-8") as f:
                old = f.read()
            if KEPT in old:
                kept = old[old.index(KEPT):]
        with open(a.out, "w", encoding="utf-8") as f:
            f.write("# Benchmark results\n\n" + text + kept)


if __name__ == "__main__":
    main()
