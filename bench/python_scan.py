#!/usr/bin/env python3
"""The Python module's benchmark: tagscope.scan against mutagen (Musepack() + ID3() per file) on
the generated corpus, and a Dask LocalCluster scan with 1, 2 and 4 worker processes. Prints a
Markdown table and writes it to bench/python-results.md.

  scripts/bench-python [--files N] [--rounds N]
"""
import argparse
import datetime
import os
import platform
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def machine():
    model = platform.processor() or "unknown CPU"
    try:
        for line in subprocess.run(["lscpu"], capture_output=True, text=True).stdout.splitlines():
            if line.startswith("Model name:"):
                model = line.split(":", 1)[1].strip()
    except OSError:
        pass
    return f"{model}, {os.cpu_count()} cores, Linux {platform.release()}, Python {platform.python_version()}"


def median_time(rounds, run):
    """The median of the rounds' times, in seconds."""
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build-python", help="the build folder (-DTAGSCOPE_PYTHON=ON)")
    parser.add_argument("--files", type=int, default=10000)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--cluster-workers", default="1,2,4")
    parser.add_argument("--out", default=os.path.join(HERE, "python-results.md"))
    parser.add_argument("--command", default="bench/python_scan.py")
    args = parser.parse_args()

    sys.path.insert(0, os.path.join(args.build, "python", "package"))
    import tagscope
    import tagscope.dask
    import mutagen.id3
    import mutagen.musepack
    import distributed

    rows = []
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([os.path.join(args.build, "tests", "python", "python_write_corpus"), folder,
                        str(args.files)], check=True)
        paths = sorted(os.path.join(folder, n) for n in os.listdir(folder))
        n = len(paths)

        def mutagen_pass():
            for p in paths:
                mutagen.musepack.Musepack(p)
                mutagen.id3.ID3(p)

        def scan_pass(workers):
            return lambda: sum(1 for _ in tagscope.scan(paths, workers=workers))

        def read_pass():
            for p in paths:
                tagscope.read(p)

        # Warm cache for everyone: one pass of each first; then the contenders take turns, round
        # after round, so that a busy moment of the machine falls on all of them alike.
        cli = os.path.join(args.build, "cli", "tagscope")

        def cli_pass():
            # The same records as JSON text, for comparison: the whole program over the folder.
            subprocess.run([cli, "--json", "-r", folder], stdout=subprocess.DEVNULL, check=True)

        contenders = [("mutagen Musepack() + ID3()", mutagen_pass),
                      ("tagscope.read, one by one", read_pass),
                      ("tagscope.scan, workers=1", scan_pass(1)),
                      (f"tagscope.scan, workers=None ({os.cpu_count()} cores)", scan_pass(None))]
        if os.path.exists(cli):
            contenders.append(("(for comparison) tagscope --json -r, all cores", cli_pass))
        for _, run in contenders:
            run()
        times = {name: [] for name, _ in contenders}
        for _ in range(args.rounds):
            for name, run in contenders:
                times[name].append(median_time(1, run))
        t_mutagen = statistics.median(times[contenders[0][0]])
        for name, _ in contenders:
            t = statistics.median(times[name])
            rows.append((name, f"{t / n * 1e6:.1f} µs", f"{n / t:,.0f}", f"{t_mutagen / t:.1f}×"))

        cluster_rows = []
        for count in [int(c) for c in args.cluster_workers.split(",")]:
            env_path = os.path.abspath(os.path.join(args.build, "python", "package"))
            os.environ["PYTHONPATH"] = env_path + os.pathsep + os.environ.get("PYTHONPATH", "")
            with distributed.LocalCluster(n_workers=count, threads_per_worker=1, processes=True,
                                          host="127.0.0.1", dashboard_address=None,
                                          worker_dashboard_address=None, silence_logs=40) as cluster, \
                    distributed.Client(cluster):
                count_pass = lambda: tagscope.dask.read_bag(paths, partition_size=500).count().compute()
                gather_pass = lambda: tagscope.dask.read_bag(paths, partition_size=500).compute()
                count_pass()
                t_count = median_time(args.rounds, count_pass)
                t_gather = median_time(args.rounds, gather_pass)
            cluster_rows.append((count, f"{n / t_count:,.0f}", f"{n / t_gather:,.0f}"))

    # On a machine shared with other work, `chrt -f N scripts/bench-python` keeps that work from
    # taking the cores in the middle of a round; the header says so.
    priority = ""
    if os.sched_getscheduler(0) == os.SCHED_FIFO:
        priority = f" at real-time priority (`chrt -f {os.sched_getparam(0).sched_priority}`, every contender alike)"
    lines = [
        "# Python module: tagscope.scan and Dask",
        "",
        f"{datetime.datetime.utcnow():%Y-%m-%d %H:%M} UTC; {machine()}; {n:,} corpus files (warm cache), "
        f"median of {args.rounds} rounds taken in turns{priority}; `{args.command}`.",
        "",
        "| reader | per file | files/s | vs mutagen |",
        "|---|---:|---:|---:|",
    ] + [f"| {a} | {b} | {c} | {d} |" for a, b, c, d in rows] + [
        "",
        "Dask `distributed.LocalCluster`, worker processes of one thread each, partitions of 500 paths:",
        "",
        "| workers | files/s (records counted on the workers) | files/s (records gathered to the client) |",
        "|---:|---:|---:|",
    ] + [f"| {a} | {b} | {c} |" for a, b, c in cluster_rows] + [""]
    text = "\n".join(lines)
    print(text)
    with open(args.out, "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
