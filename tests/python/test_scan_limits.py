"""What a scan holds and how it ends: records waiting behind a slow file are bounded by bytes, and
an interpreter that exits while a thread is inside the module ends cleanly."""
import os
import pickle
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import support  # noqa: E402

import tagscope  # noqa: E402


def syncsafe(n):
    return bytes([n >> 21 & 127, n >> 14 & 127, n >> 7 & 127, n & 127])


def id3v23(frames):
    body = b"".join(name + struct.pack(">I", len(content)) + b"\0\0" + content
                    for name, content in frames)
    return b"ID3\x03\x00\x00" + syncsafe(len(body)) + body


def ape_tag(items):
    body = b"".join(struct.pack("<II", len(value), 0) + key + b"\0" + value for key, value in items)

    def header(flags):
        return b"APETAGEX" + struct.pack("<IIII", 2000, len(body) + 32, len(items), flags) + bytes(8)

    return header(0xA0000000) + body + header(0x80000000)


def slow_file():
    """A tag of four million one-letter titles: the readers walk each frame (about 0.4 s)."""
    return id3v23([(b"TIT2", b"\0x")] * 4_000_000)


def big_file():
    """A file whose record holds about 4 MB: 4,096 ID3v2 frames and 4,096 APE items of 250
    bytes each, as many as a record lists."""
    frames = [(b"TXXX", b"\0d%04d\0" % i + b"v" * 250) for i in range(4096)]
    items = [(b"Key%04d" % i, b"w" * 250) for i in range(4096)]
    return id3v23(frames) + bytes(1000) + ape_tag(items)


class Files(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls._folder = tempfile.TemporaryDirectory()
        cls.slow = cls.put("slow.mp3", slow_file())
        cls.big = cls.put("big.mp3", big_file())

    @classmethod
    def tearDownClass(cls):
        cls._folder.cleanup()

    @classmethod
    def put(cls, name, data):
        path = os.path.join(cls._folder.name, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def python(self, script, *args, env=None):
        """Runs script in a fresh interpreter: its exit status, its output, its errors."""
        run = subprocess.run([sys.executable, "-c", script, *args], capture_output=True,
                             timeout=120, env=env)
        return run.returncode, run.stdout, run.stderr


# A daemon thread busy in the module when the interpreter exits. An object in a reference cycle,
# freed by the collection the interpreter makes while it finalises, sleeps there, so that the
# thread wants the GIL back meanwhile: for a record done, for its wake-up to look for Ctrl-C, or
# after joining a scan's workers.
SHUTDOWN = """
import gc, sys, threading, time, tagscope
slow, kind = sys.argv[1], sys.argv[2]

class Late:
    def __del__(self, sleep=time.sleep):
        sleep(1)

gc.disable()
late = Late()
late.cycle = late
del late
busy = threading.Event()

def scan():
    for _ in tagscope.scan([slow] * 1000, workers=4):
        busy.set()

def read():
    while True:
        tagscope.read(slow)
        busy.set()

def abandon():
    while True:
        records = tagscope.scan([slow] * 100, workers=4)
        next(records)
        busy.set()
        del records

if kind == "finalizer":
    # The thread that finalises the interpreter frees a scan then, and reads in a __del__.
    class Reads:
        def __del__(self, read=tagscope.read):
            read(slow)

    reads = Reads()
    reads.cycle = reads
    del reads
    records = tagscope.scan([slow] * 100, workers=4)
    next(records)
else:
    threading.Thread(target=globals()[kind], daemon=True).start()
    busy.wait()
"""


class ShutdownTest(Files):
    def test_exit_with_a_daemon_thread_inside_the_module_ends_cleanly(self):
        kinds = ("scan", "read", "abandon", "finalizer")
        for run in range(6):
            started = [subprocess.Popen([sys.executable, "-c", SHUTDOWN, self.slow, kind],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                       for kind in kinds]
            for kind, process in zip(kinds, started):
                with self.subTest(kind=kind, run=run):
                    # A timeout here is an exit that hangs.
                    errors = process.communicate(timeout=60)[1]
                    self.assertEqual((process.returncode, errors), (0, b""))


# A slow file first, then many whose records are large: what waits behind the slow one, measured
# from outside as the growth of the process's peak resident memory (of its own memory map:
# getrusage's peak may be the parent's, from before exec).
WAITING = """
import sys, tagscope

def kib(name):
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith(name))

slow, big, workers = sys.argv[1], sys.argv[2], int(sys.argv[3])
tagscope.read(big)
before = kib("VmRSS:")
paths = [slow] + [big] * 400
got = [record["path"] for record in tagscope.scan(paths, workers=workers)]
assert got == paths
print(kib("VmHWM:") - before)
"""


class WaitingTest(Files):
    def test_records_waiting_behind_a_slow_file_are_bounded_by_bytes(self):
        # Besides the 64 MiB that may wait, each worker holds about 20 MiB for the record it
        # makes of such a file (the readers' texts, the report tree and the flat form, each
        # grown) and a finished one: 30 MiB a worker leaves the allocator room. A window of 8
        # records a worker, as before, held 50 MiB a worker.
        workers = 24
        status, out, errors = self.python(WAITING, self.slow, self.big, str(workers))
        self.assertEqual((status, errors), (0, b""))
        self.assertLess(int(out) >> 10, 64 + 30 * workers, "MiB")

    def test_the_record_waited_for_is_read_however_small_the_bound(self):
        # With a bound of one byte every finished record fills it: only the next in order is read
        # then, and every file still gives its record, in order.
        paths = [self.slow, self.big] * 3 + support.sample_files()[:40] + [self.big, "missing.mpc"]
        script = ("import pickle, sys, tagscope\n"
                  "paths = pickle.loads(bytes.fromhex(sys.argv[1]))\n"
                  "pickle.dump([list(tagscope.scan(paths, workers=w)) for w in (1, 8)],"
                  " sys.stdout.buffer)\n")
        env = dict(os.environ, TAGSCOPE_PYTHON_WAITING_BYTES="1")
        status, out, errors = self.python(script, pickle.dumps(paths).hex(), env=env)
        self.assertEqual((status, errors), (0, b""))
        want = support.cli_records(paths)
        for got in pickle.loads(out):
            self.assertEqual(len(got), len(want))
            for g, w in zip(got, want):
                self.assertEqual(support.differences(g, w), [], w["path"])


if __name__ == "__main__":
    support.main()
