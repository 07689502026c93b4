"""tagscope.read and tagscope.scan against the tagscope program's --json records."""
import copy
import errno
import pickle
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import support  # noqa: E402

import tagscope  # noqa: E402


class Folder(unittest.TestCase):
    def setUp(self):
        self._folder = tempfile.TemporaryDirectory()
        self.folder = os.fsencode(self._folder.name)

    def tearDown(self):
        self._folder.cleanup()

    def put(self, name, data=b""):
        path = os.path.join(self.folder, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def assertSameRecords(self, got, want):
        self.assertEqual(len(got), len(want))
        for g, w in zip(got, want):
            self.assertEqual(support.differences(g, w), [], w["path"])


class ReadTest(Folder):
    def test_every_sample_and_fixture_reads_as_the_program_writes_it(self):
        paths = support.sample_files()
        self.assertGreater(len(paths), 30)
        want = support.cli_records(paths)
        self.assertSameRecords([tagscope.read(p) for p in paths], want)

    def test_unreadable_and_hostile_files_give_the_programs_record(self):
        paths = [os.path.join(self.folder, b"missing.mpc"), self.folder, self.put(b"empty.mpc"),
                 os.path.join(self.put(b"plain"), b"below"), self.put(b"short.cda", b"RIFF"),
                 self.put(b"huge-tag.mp3", b"ID3\x04\x00\x00\x7f\x7f\x7f\x7fTIT2\x7f\x7f\x7f\x7f\x00\x00\x03x")]
        want = support.cli_records(paths)
        self.assertEqual([w["read"] for w in want], [False, False, False, False, True, True])
        self.assertFalse(want[4]["cdatrack"]["valid"])
        self.assertSameRecords([tagscope.read(p) for p in paths], want)

    def test_strict_raises_oserror_with_errno(self):
        plain = self.put(b"plain.txt", b"no tags here")
        cases = [
            (os.path.join(self.folder, b"missing.mpc"), errno.ENOENT, FileNotFoundError),
            (self.folder, errno.EISDIR, IsADirectoryError),
            (os.path.join(plain, b"below.mpc"), errno.ENOTDIR, NotADirectoryError),
            (self.put(b"empty.mpc"), errno.ENODATA, OSError),
        ]
        fifo = os.path.join(self.folder, b"fifo.mpc")
        os.mkfifo(fifo)
        cases.append((fifo, errno.EINVAL, OSError))
        # Root opens a file without read permission.
        if os.geteuid() != 0:
            locked = self.put(b"locked.mpc", b"MP+\x07" + bytes(100))
            os.chmod(locked, 0)
            cases.append((locked, errno.EACCES, PermissionError))
        for path, number, kind in cases:
            with self.subTest(path=path):
                with self.assertRaises(kind) as caught:
                    tagscope.read(path, strict=True)
                self.assertIs(type(caught.exception), kind)
                self.assertEqual(caught.exception.errno, number)
                self.assertEqual(caught.exception.filename, os.fsdecode(path))
        # A readable file reads the same either way.
        self.assertEqual(tagscope.read(plain, strict=True), tagscope.read(plain))

    def test_strict_looks_at_the_path_once(self):
        # The errno comes from the inspector's own look and open: strict=True neither looks
        # at the path nor opens it a second time.
        strace = shutil.which("strace")
        if not strace:
            self.skipTest("strace is not installed")
        cases = [(self.put(b"empty.mpc"), 1), (self.put(b"plain.mp3", b"no tags here"), 1),
                 (os.path.join(self.folder, b"missing.mpc"), 0), (self.folder, 0)]
        log = os.path.join(self.folder, b"calls.log")
        script = ("import sys, tagscope\ntry:\n    tagscope.read(sys.argv[1], strict=True)\n"
                  "except OSError:\n    pass\n")
        for path, opens in cases:
            with self.subTest(path=path):
                done = subprocess.run([strace, "-f", "-qq", "-s", "4096", "-e", "trace=%file", "-o", log,
                                       sys.executable, "-c", script, path], capture_output=True)
                if done.returncode != 0:
                    self.skipTest(f"strace cannot trace here: {done.stderr[-300:]!r}")
                with open(log, "rb") as f:
                    calls = [line.split(b" ", 1)[1].split(b"(", 1)[0] for line in f
                             if b'"' + path + b'"' in line and b"execve(" not in line]
                self.assertEqual(sum(b"stat" in c for c in calls), 1, calls)
                self.assertEqual(sum(b"open" in c for c in calls), opens, calls)

    def test_wrong_argument_types_raise_typeerror(self):
        sample = os.path.join(support.SAMPLES, "mpegplus", "sv7-standard.mpc")
        for call in (lambda: tagscope.read(1), lambda: tagscope.read(None),
                     lambda: tagscope.read([sample]), lambda: tagscope.read(sample, strict="yes"),
                     lambda: tagscope.read(sample, strict=1), lambda: tagscope.scan(5),
                     lambda: tagscope.scan([sample], workers="2"), lambda: tagscope.read()):
            with self.subTest(call=call):
                self.assertRaises(TypeError, call)
        self.assertRaises(ValueError, tagscope.read, sample + "\0")
        self.assertRaises(TypeError, tagscope.scan, [sample], workers=2.0)

    def test_workers_are_1_to_1024_as_the_programs_jobs(self):
        # Checked before anything is allocated for them: 10**7 once took 10 GB before failing.
        sample = os.path.join(support.SAMPLES, "mpegplus", "sv7-standard.mpc")
        for workers in (0, -1, 1025, 10**7, 2**63, 2**100):
            with self.subTest(workers=workers):
                with self.assertRaisesRegex(ValueError, "1 to 1024"):
                    tagscope.scan([sample], workers=workers)
        for workers in (1, 1024, True):
            with self.subTest(workers=workers):
                self.assertEqual([r["path"] for r in tagscope.scan([sample] * 3, workers=workers)],
                                 [sample] * 3)

    def test_names_that_are_not_utf8_come_back_byte_for_byte(self):
        names = [b"caf\xc3\xa9.mpc", b"\xff\xfe.mpc", b"latin-\xe9t\xe9.mp3",
                 b"surrogate-\xed\xa0\x80.mpc", b"cut-\xf0\x9f\x98.mpc", b"overlong-\xc0\xaf.mpc",
                 b"emoji-\xf0\x9f\x98\x80.mp+", b"back\\slash\x1b.cda"]
        stream = b"MP+\x07\x10\x27\x00\x00\x00\x00\xa0\x40" + bytes(4000)
        paths = [self.put(n, stream) for n in names] + [os.path.join(self.folder, b"gone-\xff.mpc")]
        want = support.cli_records(paths)
        self.assertSameRecords([tagscope.read(p) for p in paths], want)
        for path in paths:
            with self.subTest(path=path):
                text = os.fsdecode(path)
                for given in (path, text, pathlib.Path(text), pathlib.PurePosixPath(text)):
                    record = tagscope.read(given)
                    self.assertEqual(os.fsencode(record["path"]), path)
                    self.assertEqual(record["path"], text)
        self.assertTrue(os.fsencode(want[-1]["error"]).endswith(paths[-1]))

    def test_version_is_the_librarys(self):
        self.assertEqual(tagscope.__version__, os.environ["TAGSCOPE_VERSION"])
        self.assertIn(b"tagscope " + tagscope.__version__.encode(),
                      subprocess.run([support.CLI, "--version"], capture_output=True).stdout)

    def test_help_shows_the_signatures_and_what_they_give(self):
        import pydoc
        text = pydoc.render_doc(tagscope, renderer=pydoc.plaintext)
        for words in ("read(path=None, strict=False, *, data=None, name=None, storage_options=None, legacy_encoding=None)",
                      "scan(paths, workers=None, *, recursive=False, ext=None, legacy_encoding=None, storage_options=None)",
                      "exactly one element",
                      "surrogateescape", "OSError", "TypeError"):
            self.assertIn(words, text)


class ScanTest(Folder):
    def corpus(self, count, big=False):
        folder = os.path.join(self.folder, b"big" if big else b"corpus")
        os.mkdir(folder)
        command = [os.environ["TAGSCOPE_WRITE_CORPUS"], folder, str(count)] + (["--big"] if big else [])
        subprocess.run(command, check=True)
        return sorted(os.path.join(folder, n) for n in os.listdir(folder))

    def test_a_thousand_corpus_files_read_as_the_program_writes_them(self):
        paths = self.corpus(1000)
        want = support.cli_records(paths)
        for workers in (None, 1, 16):
            with self.subTest(workers=workers):
                self.assertSameRecords(list(tagscope.scan(paths, workers=workers)), want)

    def test_records_of_many_shapes_in_any_order_stand_alone(self):
        # A record starts from what earlier records of its shape left (a dict of the same keys,
        # the same short texts): shapes and values mixed in any order, and callers that change
        # the dicts they are given, must not change any later record.
        def scribble(value):
            if isinstance(value, dict):
                for key in list(value):
                    scribble(value[key])
                    value[key] = "changed"
                value["added"] = [1]
            elif isinstance(value, list):
                for element in value:
                    scribble(element)
                value.append("added")

        paths = support.sample_files() + self.corpus(40)
        want = dict(zip(paths, support.cli_records(paths)))
        order = paths + paths[::-1] + paths[::3] + paths[1::2]
        for workers in (1, 4, None):
            with self.subTest(workers=workers):
                got = []
                for record in tagscope.scan(order, workers=workers):
                    got.append(copy.deepcopy(record))
                    scribble(record)
                self.assertSameRecords(got, [want[p] for p in order])
        got = []
        for path in order[:60]:
            got.append(copy.deepcopy(tagscope.read(path)))
            scribble(got[-1])
            got[-1] = copy.deepcopy(tagscope.read(path))
        self.assertSameRecords(got, [want[p] for p in order[:60]])

    def test_records_stand_alone_when_all_shapes_and_texts_share_one_slot(self):
        # With one slot in each table, each object and each text takes the place of the one
        # before, and an object's members want the very slot its own template is in.
        paths = support.sample_files() + self.corpus(30)
        order = paths + paths[::-1]
        script = ("import pickle, sys, tagscope\n"
                  "paths = pickle.load(sys.stdin.buffer)\n"
                  "runs = [list(tagscope.scan(paths, workers=w)) for w in (1, 4)]\n"
                  "pickle.dump(runs + [[tagscope.read(p) for p in paths]], sys.stdout.buffer)\n")
        env = dict(os.environ, TAGSCOPE_PYTHON_TEXT_SLOTS="1", TAGSCOPE_PYTHON_TEMPLATE_SLOTS="1")
        run = subprocess.run([sys.executable, "-c", script], input=pickle.dumps(order), env=env,
                             capture_output=True, check=True)
        want = dict(zip(paths, support.cli_records(paths)))
        for got in pickle.loads(run.stdout):
            self.assertSameRecords(got, [want[p] for p in order])

    def test_order_is_kept_with_files_of_very_different_cost_and_failures_between(self):
        # Large files (tags that claim 50 MiB values), small ones, and unreadable ones, mixed.
        small = self.corpus(60)
        big = self.corpus(4, big=True)
        odd = [os.path.join(self.folder, b"missing.mpc"), self.folder, self.put(b"empty.mpc")]
        paths = []
        for i, path in enumerate(small):
            paths.append(path)
            if i % 15 == 0:
                paths.append(big[i // 15])
            if i % 20 == 7:
                paths.append(odd[i // 20])
        want = support.cli_records(paths)
        self.assertSameRecords(list(tagscope.scan(iter(paths), workers=16)), want)

    def test_any_iterable_is_taken_only_a_window_ahead(self):
        sample = os.path.join(support.SAMPLES, "mpegplus", "sv7-standard.mpc")
        taken = 0

        def paths():
            nonlocal taken
            for _ in range(100000):
                taken += 1
                yield pathlib.Path(sample)

        records = tagscope.scan(paths(), workers=2)
        self.assertIs(iter(records), records)
        first = [next(records) for _ in range(3)]
        self.assertEqual(first, [tagscope.read(sample)] * 3)
        # A few paths a worker ahead of the caller, however long the iterable.
        self.assertLessEqual(taken, 3 + 64)
        for _ in range(1000):
            next(records)
        self.assertLessEqual(taken, 1003 + 64)
        del records   # the pool stops with paths still to come
        self.assertEqual(list(tagscope.scan(x for x in ())), [])
        self.assertEqual([r["path"] for r in tagscope.scan({sample: 1}.keys())], [sample])

    def test_a_scan_left_unfinished_stops_its_threads(self):
        sample = os.path.join(support.SAMPLES, "mpegplus", "sv7-standard.mpc")
        threads = lambda: len(os.listdir("/proc/self/task"))
        before = threads()
        for taken in (0, 1, 5, 40):
            records = tagscope.scan([sample] * 200, workers=8)
            for _ in range(taken):
                next(records)
            if taken:
                self.assertGreaterEqual(threads(), before + 8)
            del records
            self.assertEqual(threads(), before)

    def test_a_bad_element_is_raised_at_its_place(self):
        sample = os.path.join(support.SAMPLES, "mpegplus", "sv7-standard.mpc")
        for bad, error in ((42, TypeError), (sample + "\0", ValueError), (b"a\0.mpc", ValueError)):
            with self.subTest(bad=bad):
                records = tagscope.scan([sample, sample, bad, sample], workers=4)
                self.assertEqual(next(records)["path"], sample)
                self.assertEqual(next(records)["path"], sample)
                self.assertRaises(error, next, records)
                self.assertRaises(StopIteration, next, records)

        def failing():
            yield sample
            raise KeyError("from the iterable")

        records = tagscope.scan(failing())
        self.assertEqual(next(records)["path"], sample)
        self.assertRaises(KeyError, next, records)

    def test_unreadable_files_do_not_stop_a_scan(self):
        sample = os.path.join(support.SAMPLES, "mpegplus", "sv7-standard.mpc")
        paths = [sample, os.path.join(self.folder, b"missing"), sample, self.folder, sample]
        want = support.cli_records(paths)
        self.assertSameRecords(list(tagscope.scan(paths, workers=3)), want)
        self.assertEqual([r["read"] for r in want], [True, False, True, False, True])


class WalkTest(Folder):
    """scan(recursive=True, ext=...) against the program's -r and --ext."""

    def tree(self):
        with open(os.path.join(support.SAMPLES, "mpegplus", "sv7-standard.mpc"), "rb") as f:
            stream = f.read()
        top = os.path.join(self.folder, b"top")
        other = os.path.join(self.folder, b"other")
        for folder in (top, other, os.path.join(top, b"c"), os.path.join(top, b"c", b"deep")):
            os.mkdir(folder)
        for name in (b"top/B.mpc", b"top/a.MPC", b"top/c/d.mp+", b"top/c/deep/e.mpc", b"top/\xff.mpc",
                     b"other/f.mpc"):
            self.put(name, stream)
        for name in (b"top/x.txt", b"top/c/e.MP3", b"named.txt", b"top/.mpc"):
            self.put(name, b"no tags here")
        os.symlink(other, os.path.join(top, b"folder-link"))  # not followed
        os.symlink(os.path.join(other, b"f.mpc"), os.path.join(top, b"file-link.mpc"))
        locked = os.path.join(top, b"locked")
        os.mkdir(locked)
        os.chmod(locked, 0)
        self.addCleanup(lambda: os.path.isdir(locked) and os.chmod(locked, 0o700))
        return top, other

    def test_a_walk_gives_the_programs_records_in_its_order(self):
        top, other = self.tree()
        named = os.path.join(self.folder, b"named.txt")
        paths = [named, top, other + b"/", os.path.join(self.folder, b"missing"), top]
        cases = [(None, []), ("mpc", ["--ext", "mpc"]), ([".MPC", "mp3"], ["--ext", "mpc,mp3"]),
                 ("mp+,TXT", ["--ext", "mp+,txt"]), (("mp3" for _ in range(2)), ["--ext", "mp3"])]
        for ext, options in cases:
            want = support.cli_records(paths, ["-r"] + options)
            self.assertIn(os.fsdecode(named), [w["path"] for w in want])  # named files: always read
            if os.geteuid() != 0:
                self.assertIn("Can not read the folder: " + os.fsdecode(top) + "/locked",
                              [w.get("error") for w in want])
            ext = list(ext) if ext is not None and not isinstance(ext, (str, list)) else ext
            for workers in (1, 4):
                for given in (paths, [os.fsdecode(p) for p in paths], map(pathlib.Path, map(os.fsdecode, paths))):
                    with self.subTest(ext=ext, workers=workers, given=type(given)):
                        got = list(tagscope.scan(given, workers, recursive=True, ext=ext))
                        self.assertSameRecords(got, want)
        # Without the walk, a folder is one record whose error names no option of the program.
        for got in (tagscope.read(top), next(tagscope.scan([top], ext="mpc"))):
            self.assertEqual(got["kind"], "folder")
            self.assertEqual(got["error"], "Is a folder: " + os.fsdecode(top))
        self.assertEqual([r["path"] for r in tagscope.scan([named, top], ext="mpc")],
                         [os.fsdecode(named), os.fsdecode(top)])

    def test_a_walk_stands_at_its_place_and_is_taken_only_a_window_ahead(self):
        folder = os.path.join(self.folder, b"many")
        os.mkdir(folder)
        for i in range(300):
            self.put(b"many/%03d.mpc" % i, b"")
        after = self.put(b"after.mpc")
        taken = []

        def paths():
            for path in (folder, after):
                taken.append(path)
                yield path

        records = tagscope.scan(paths(), workers=1, recursive=True)
        self.assertEqual(next(records)["path"], os.fsdecode(folder + b"/000.mpc"))
        self.assertEqual(taken, [folder])
        self.assertEqual([r["path"] for r in records],
                         [os.fsdecode(folder + b"/%03d.mpc" % i) for i in range(1, 300)] + [os.fsdecode(after)])

    def test_wrong_recursive_and_ext_values_raise(self):
        sample = os.path.join(support.SAMPLES, "mpegplus", "sv7-standard.mpc")
        for ext in ("", ",", "mpc,", "a/b", [], ["mpc", ""]):
            with self.subTest(ext=ext):
                self.assertRaises(ValueError, tagscope.scan, [sample], recursive=True, ext=ext)
        for kwargs in ({"ext": b"mpc"}, {"ext": 5}, {"ext": ["mpc", b"mp3"]}, {"recursive": 1},
                       {"recursive": "yes"}, {"recursive": None}):
            with self.subTest(**kwargs):
                self.assertRaises(TypeError, tagscope.scan, [sample], **kwargs)
        self.assertRaises(TypeError, tagscope.scan, [sample], 1, True)  # recursive by keyword only


if __name__ == "__main__":
    support.main()
