"""bench/run.py's reading of Google Benchmark's JSON reports: the micro benchmarks' table takes
each benchmark's median of its repetitions, or its one run when there is only one."""
import runpy
import sys
import unittest

# bench/run.py's functions, without running its main.
bench_run = runpy.run_path(sys.argv.pop(1), run_name="bench_run")


def run(name, **kw):
    return dict({"name": name, "run_name": name, "run_type": "iteration", "real_time": 1.0,
                 "cpu_time": 1.0, "time_unit": "ns"}, **kw)


def aggregate(name, which, time):
    return run(f"{name}_{which}", run_name=name, run_type="aggregate", aggregate_name=which,
               real_time=time, repetitions=3)


class GBenchMedians(unittest.TestCase):
    def test_reports(self):
        cases = [
            # One repetition: no aggregates, the run stands for its median.
            ("one repetition", [run("BM_A", repetitions=1, real_time=5.0), run("BM_B/8", run_name="BM_B/8",
                                                                                 repetitions=1)],
             [("BM_A", 5.0), ("BM_B", 1.0)]),
            # A report of an older library without the repetitions field.
            ("no repetitions field", [run("BM_A", real_time=2.0)], [("BM_A", 2.0)]),
            # Several: the median alone, not the mean, spread or the runs.
            ("three repetitions", [aggregate("BM_A", "mean", 4.0), aggregate("BM_A", "median", 3.0),
                                   aggregate("BM_A", "stddev", 0.5), run("BM_A", repetitions=3, real_time=9.0)],
             [("BM_A", 3.0)]),
        ]
        for what, benchmarks, want in cases:
            with self.subTest(what):
                got = bench_run["gbench_medians"]({"benchmarks": benchmarks})
                self.assertEqual([(x["name"], x["real_time"]) for x in got], want)


if __name__ == "__main__":
    unittest.main()
