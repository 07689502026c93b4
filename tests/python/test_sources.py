"""Files read where they are: the same records from a path, from its bytes in memory, from a file
object and by HTTP range requests from a local server on 127.0.0.1 (started and stopped here),
which counts every request per file; and the errors of a slow or failing server."""
import errno
import io
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import support  # noqa: E402

support.import_or_skip("aiohttp")  # the test server
from range_server import RangeServer  # noqa: E402

import tagscope  # noqa: E402


def same(record, local, where):
    """record and local equal but for the path, also where a message names it."""
    def without_path(r):
        r = dict(r)
        path = r.pop("path")
        text = json.dumps(r)
        return json.loads(text.replace(json.dumps(path)[1:-1], "PATH") if path else text)
    return support.differences(without_path(record), without_path(local), where)


def contents(path, count=-1):
    with open(path, "rb") as f:
        return f.read(count)


def requested_bytes(log):
    total = 0
    for _, wanted in log:
        a, b = re.fullmatch(r"bytes=(\d*)-(\d*)", wanted).groups()
        total += int(b) if not a else int(b) - int(a) + 1
    return total


def _ogg_crc_table():
    table = []
    for i in range(256):
        c = i << 24
        for _ in range(8):
            c = (c << 1 ^ 0x04C11DB7 if c & 0x80000000 else c << 1) & 0xFFFFFFFF
        table.append(c)
    return table


_OGG_CRC = _ogg_crc_table()


def ogg_page(serial, sequence, flags, granule, packet):
    """An Ogg page of one whole packet, its CRC right."""
    lacing = bytes([255] * (len(packet) // 255) + [len(packet) % 255])
    page = bytearray(b"OggS" + bytes([0, flags]) + granule.to_bytes(8, "little", signed=True)
                     + serial.to_bytes(4, "little") + sequence.to_bytes(4, "little") + bytes(4)
                     + bytes([len(lacing)]) + lacing + packet)
    crc = 0
    for b in page:
        crc = (crc << 8 & 0xFFFFFFFF) ^ _OGG_CRC[(crc >> 24) ^ b]
    page[22:26] = crc.to_bytes(4, "little")
    return bytes(page)


def ogg_raw_page(serial, sequence, flags, granule, lacing, body):
    """An Ogg page of the given lacing values and body, its CRC right."""
    page = bytearray(b"OggS" + bytes([0, flags]) + granule.to_bytes(8, "little", signed=True)
                     + serial.to_bytes(4, "little") + sequence.to_bytes(4, "little") + bytes(4)
                     + bytes([len(lacing)]) + bytes(lacing) + body)
    crc = 0
    for b in page:
        crc = (crc << 8 & 0xFFFFFFFF) ^ _OGG_CRC[(crc >> 24) ^ b]
    page[22:26] = crc.to_bytes(4, "little")
    return bytes(page)


def write_walked_opus(path, pages=150, segments=200):
    """An Opus file whose comment packet (one long text field) runs over pages of fewer than
    255 lacing values: no page stands where a jump over full pages would land, so the reader
    walks every page's header, each found from the one before."""
    serial = 0x3333
    with open(path, "wb") as f:
        f.write(ogg_page(serial, 0, 2, 0, b"OpusHead" + bytes([1, 2]) + (312).to_bytes(2, "little")
                         + (48000).to_bytes(4, "little") + bytes(3)))
        vendor = b"walked pages"
        head = b"OpusTags" + len(vendor).to_bytes(4, "little") + vendor + (1).to_bytes(4, "little")
        size = pages * segments * 255 - len(head) - 4 - 1  # the last page ends on a value of 254
        field = b"COMMENT=" + b"a" * (size - 8)
        packet = head + len(field).to_bytes(4, "little") + field
        piece = segments * 255
        for n in range(pages):
            body = packet[n * piece:(n + 1) * piece]
            last = n + 1 == pages
            lacing = [255] * (len(body) // 255) + ([len(body) % 255] if last else [])
            f.write(ogg_raw_page(serial, 1 + n, 1 if n else 0, 0 if last else -1, lacing, body))
        f.write(ogg_page(serial, 1 + pages, 4, 48000 + 312, bytes(60)))


def write_sparse_chain(path, size, boundary, spacing=96 << 10, junk=400000):
    """A chained Opus file of two links, the first ending at boundary: a small audio page every
    spacing bytes (the holes between read as zeros, and take no room on disk), and junk zero
    bytes behind the last page, so that the end is searched back over several windows before
    the first link's end is bisected for."""
    with open(path, "wb") as f:
        for serial, start, end in ((0x1111, 0, boundary), (0x2222, boundary, size - junk)):
            f.seek(start)
            f.write(ogg_page(serial, 0, 2, 0, b"OpusHead" + bytes([1, 2]) + (312).to_bytes(2, "little")
                             + (48000).to_bytes(4, "little") + bytes(3)))
            vendor = b"sparse chain"
            f.write(ogg_page(serial, 1, 0, 0, b"OpusTags" + len(vendor).to_bytes(4, "little")
                             + vendor + bytes(4)))
            positions = range(f.tell(), end - 200, spacing)
            for n, position in enumerate(positions):
                f.seek(position)
                flags = 4 if n + 1 == len(positions) else 0
                f.write(ogg_page(serial, 2 + n, flags, 48000 * (n + 1), bytes(60)))
        f.truncate(size)


def setUpModule():
    global folder, root, files, local, server
    folder = tempfile.TemporaryDirectory()
    root = folder.name
    for name, count, extra in (("corpus", 200, []), ("big", 12, ["--big"]), ("mp3", 50, ["--mp3"]),
                               ("mp3big", 5, ["--mp3", "--big"]), ("flac", 50, ["--flac"]),
                               ("flacbig", 3, ["--flac", "--big"]), ("m4a", 50, ["--m4a"]),
                               ("m4abig", 3, ["--m4a", "--big"]), ("wavpack", 50, ["--wavpack"]),
                               ("wavpackbig", 3, ["--wavpack", "--big"]), ("opus", 50, ["--opus"]),
                               ("opusbig", 3, ["--opus", "--big"])):
        os.mkdir(os.path.join(root, name))
        subprocess.run([os.environ["TAGSCOPE_WRITE_CORPUS"], os.path.join(root, name), str(count)]
                       + extra, check=True)
    os.mkdir(os.path.join(root, "faults"))
    for n in (2, 3):
        with open(os.path.join(root, "corpus", f"track0000{n}.mpc"), "rb") as f:
            data = f.read()
        with open(os.path.join(root, "faults", f"track{n}.mpc"), "wb") as f:
            f.write(data)
    # An MP4 file whose top-level atoms stand 200,000 bytes apart (free atoms between ftyp and
    # the rest of a fixture): its reader walks them all, each found from the one before, and
    # each too far behind the last range for it to grow.
    with open(os.path.join(support.SOURCE, "tests", "readers", "fixtures", "mp4", "files",
                           "aac_s44_64k_faststart.m4a"), "rb") as f:
        data = f.read()
    ftyp = int.from_bytes(data[:4], "big")
    free = (200000).to_bytes(4, "big") + b"free" + bytes(200000 - 8)
    with open(os.path.join(root, "faults", "jumps.m4a"), "wb") as f:
        f.write(data[:ftyp] + free * 20 + data[ftyp:])
    # A fragmented MP4 file of 30 fragments, each 300,000 bytes of audio (a hole) behind the one
    # before: the fragment of a fixture, repeated.
    with open(os.path.join(support.SOURCE, "tests", "readers", "fixtures", "mp4", "files",
                           "aac_m48_frag.m4a"), "rb") as f:
        data = f.read()
    boxes, at = [], 0
    while at < len(data):
        boxes.append(data[at:at + int.from_bytes(data[at:at + 4], "big")])
        at += len(boxes[-1])
    ftyp, moov, moof, mdat, mfra = boxes
    with open(os.path.join(root, "faults", "fragments.m4a"), "wb") as f:
        f.write(ftyp + moov)
        for _ in range(30):
            f.write(moof + (len(mdat) + 300000).to_bytes(4, "big") + mdat[4:])
            f.seek(300000, os.SEEK_CUR)
        f.write(mfra)
    write_walked_opus(os.path.join(root, "faults", "walked.opus"))
    # A chained Opus file of 160 MiB whose first link ends at 40 MiB (see write_sparse_chain).
    write_sparse_chain(os.path.join(root, "faults", "chain.opus"), 160 << 20, 40 << 20)
    # The samples and fixtures, under the server's folder by links.
    os.symlink(os.fsdecode(support.SAMPLES), os.path.join(root, "samples"))
    os.symlink(os.path.join(support.SOURCE, "tests"), os.path.join(root, "tests"))
    files = [os.path.relpath(os.fsdecode(p), support.SOURCE) for p in support.sample_files()]
    local = {f: tagscope.read(os.path.join(support.SOURCE, f)) for f in files}
    server = RangeServer(root, delay=2.0)
    server.__enter__()


def tearDownModule():
    server.__exit__(None, None, None)
    folder.cleanup()


class EverySource(unittest.TestCase):
    def test_every_sample_and_fixture_reads_alike_from_every_source(self):
        urls = [server.url_of(f) for f in files]
        scanned = list(tagscope.scan(urls, workers=4))
        objects = list(tagscope.scan([io.BytesIO(contents(os.path.join(support.SOURCE, f)))
                                      for f in files], workers=3))
        for f, by_url, by_object in zip(files, scanned, objects):
            want = local[f]
            data = contents(os.path.join(support.SOURCE, f))
            name = os.path.join(support.SOURCE, f)
            got = {
                "url": by_url,
                "read(url)": tagscope.read(server.url_of(f)),
                "bytearray": tagscope.read(bytearray(data), name=name),
                "memoryview": tagscope.read(memoryview(data), name=name),
                "data=": tagscope.read(data=data, name=name),
                "BytesIO": tagscope.read(io.BytesIO(data), name=name),
            }
            self.assertEqual(by_url["path"], server.url_of(f))
            self.assertEqual(got["data="]["path"], name)
            for how, record in got.items():
                self.assertEqual(same(record, want, f"{f} {how}"), [])
            # With no name, a kind by the bytes alone, in a scan as in read().
            self.assertEqual(same(by_object, tagscope.read(data=data), f"{f} unnamed"), [])
            self.assertIsNone(by_object["path"])
            self.assertLessEqual(len(server.requests(f)), 2 * 3, f)  # two reads of it above

    def test_a_kind_known_by_its_name_needs_the_name(self):
        path = os.path.join(support.SAMPLES.decode() if isinstance(support.SAMPLES, bytes)
                            else support.SAMPLES, "mpegplus", "sv6-id3v24.mp+")
        data = contents(path)
        self.assertEqual(tagscope.read(data=data, name="x.mp+")["kind"], "musepack")
        self.assertEqual(tagscope.read(data=data)["kind"], "tags")
        named = io.BytesIO(data)
        named.name = "stream.mp+"
        record = tagscope.read(named)
        self.assertEqual((record["kind"], record["path"]), ("musepack", "stream.mp+"))
        with open(path, "rb") as f:
            self.assertEqual(tagscope.read(f)["path"], path)
        with self.assertRaises(TypeError):
            tagscope.read(path, name="x.mp+")
        with self.assertRaises(TypeError):
            tagscope.read(io.StringIO("text"))

    def test_file_objects_in_a_scan_of_many_threads_never_deadlock(self):
        data = contents(os.path.join(root, "big", "track00000.mpc"), 1 << 20)
        done = []
        worker = threading.Thread(target=lambda: done.append(
            list(tagscope.scan([io.BytesIO(data) for _ in range(200)], workers=8))))
        worker.start()
        worker.join(60)
        self.assertFalse(worker.is_alive(), "the scan hangs")
        self.assertEqual(len(done[0]), 200)

    def test_other_protocols_and_fsspec_files(self):
        try:
            import fsspec
        except ImportError:
            self.skipTest("needs python3-fsspec")
        relative = "corpus/track00001.mpc"
        path = os.path.join(root, relative)
        with open(path, "rb") as f, fsspec.open("memory://tagscope/track.mpc", "wb") as out:
            out.write(f.read())
        want = tagscope.read(path)
        got = {
            "memory://": tagscope.read("memory://tagscope/track.mpc"),
            "memory:// scan": next(tagscope.scan(["memory://tagscope/track.mpc"])),
            "memory:// file": tagscope.read(fsspec.open("memory://tagscope/track.mpc", "rb").open()),
            "file://": tagscope.read("file://" + path),
            "file:// file": tagscope.read(fsspec.open("file://" + path, "rb").open()),
        }
        self.assertEqual(got["file://"]["path"], "file://" + path)
        self.assertEqual(got["file:// file"]["path"], path)
        for how, record in got.items():
            self.assertEqual(same(record, want, how), [])
        for missing in ("memory://tagscope/missing.mpc", "file://" + root + "/missing.mpc"):
            record = tagscope.read(missing)
            self.assertFalse(record["read"], missing)
            self.assertEqual(record["error"], f"Cannot fetch the file (not found): {missing}")
            with self.assertRaises(FileNotFoundError):
                tagscope.read(missing, strict=True)

    def test_http_through_fsspec(self):
        # fsspec's HTTP file system (aiohttp, requests) as a URL with "fsspec": True and as an
        # opened file: the same records; the URL costs a HEAD for the size besides the windows.
        try:
            import aiohttp  # noqa: F401
            import fsspec
            import requests  # noqa: F401
        except ImportError:
            self.skipTest("needs python3-fsspec, python3-aiohttp and python3-requests")
        relative = "corpus/track00002.mpc"
        want = tagscope.read(os.path.join(root, relative))
        before = len(server.requests(relative))
        record = tagscope.read(server.url_of(relative), storage_options={"fsspec": True})
        self.assertEqual(same(record, want, "fsspec http"), [])
        log = server.requests(relative)[before:]
        self.assertEqual([method for method, _ in log], ["HEAD", "GET", "GET"])
        with fsspec.open(server.url_of(relative), "rb", block_size=1 << 16) as f:
            self.assertEqual(same(tagscope.read(f), want, "fsspec http file"), [])
        missing = tagscope.read(server.url_of("corpus/missing.mpc"), storage_options={"fsspec": True})
        self.assertFalse(missing["read"])
        self.assertIn("not found", missing["error"])


class KeepAlive(unittest.TestCase):
    def test_each_thread_keeps_its_connection(self):
        relative = [f"corpus/track{n:05}.mpc" for n in range(200)]
        mark = server.mark()
        self.assertTrue(tagscope.read(server.url_of(relative[7]))["read"])
        log, ports = server.since(mark, relative[7])
        self.assertEqual((len(log), len(set(ports))), (2, 1))
        # A scan fetches on its 16 threads and the caller's: a connection each, at most.
        mark = server.mark()
        for record in tagscope.scan([server.url_of(r) for r in relative], workers=4):
            self.assertTrue(record["read"], record["path"])
        ports = {port for r in relative for port in server.since(mark, r)[1]}
        self.assertLessEqual(len(ports), 17)

    def test_a_connection_the_server_closed_is_opened_again(self):
        first, second = "corpus/track00011.mpc", "corpus/track00012.mpc"
        self.assertTrue(tagscope.read(server.url_of(first))["read"])
        server.drop_connections()
        mark = server.mark()
        record = tagscope.read(server.url_of(second), strict=True)
        self.assertEqual(same(record, tagscope.read(os.path.join(root, second)), second), [])
        self.assertEqual(len(server.since(mark, second)[0]), 2)

    def test_the_proxy_of_the_environment(self):
        # The server answers a proxy's requests too; the host is one that does not resolve.
        relative = "corpus/track00013.mpc"
        url = "http://tagscope.invalid/" + relative
        saved = {k: os.environ.pop(k, None) for k in ("http_proxy", "HTTP_PROXY", "no_proxy", "NO_PROXY")}
        try:
            os.environ["http_proxy"] = server.url
            mark = server.mark()
            record = tagscope.read(url, strict=True)
        finally:
            os.environ.pop("http_proxy")
            os.environ.update({k: v for k, v in saved.items() if v is not None})
        self.assertEqual(same(record, tagscope.read(os.path.join(root, relative)), url), [])
        self.assertEqual(len(server.since(mark, relative)[0]), 2)
        self.assertIn("host not found", tagscope.read(url)["error"])


# The windows the module fetches (tagscope/_sources.py), the least further range it asks for and
# the most a range of a walk forward grows to (python/Fetched.h).
HEAD, TAIL, FURTHER, MOST_FURTHER = 81920, 16384, 81920, 8 << 20
# The most times a file's record is made, a round of fetching before each but the first.
MOST_ROUNDS = 16
# An Ogg page of the greatest size (255 lacing values of 255), as the Opus corpus writes them.
OGG_PAGE = 27 + 255 + 255 * 255


class Requests(unittest.TestCase):
    def logs(self, folder_name):
        """The requests of each file of the folder in one scan, whose records equal the local
        reads."""
        names = sorted(os.listdir(os.path.join(root, folder_name)))
        relative = [f"{folder_name}/{n}" for n in names]
        mark = server.mark()
        records = list(tagscope.scan([server.url_of(r) for r in relative], workers=4))
        for r, record in zip(relative, records):
            self.assertEqual(same(record, tagscope.read(os.path.join(root, r)), r), [])
        logs = [server.since(mark, r)[0] for r in relative]
        self.assertTrue(all(method == "GET" for log in logs for method, _ in log))
        return logs

    def counts(self, folder_name):
        logs = self.logs(folder_name)
        return sorted(len(log) for log in logs), [requested_bytes(log) for log in logs]

    def test_a_corpus_file_costs_two_requests(self):
        counts, sizes = self.counts("corpus")
        self.assertEqual(statistics.median(counts), 2)
        self.assertLessEqual(counts[int(0.95 * (len(counts) - 1))], 2)
        self.assertLessEqual(max(sizes), HEAD + TAIL)

    def test_a_file_with_large_pictures_costs_a_request_for_each(self):
        # A 50 MiB picture frame before the stream and a 50 MiB cover item in the APE tag: one
        # more range behind each, and the bytes fetched do not grow with them.
        counts, sizes = self.counts("big")
        self.assertLessEqual(max(counts), 4)
        self.assertLessEqual(max(sizes), HEAD + TAIL + 2 * FURTHER + 1024)

    def test_an_mp3_with_a_cover_costs_one_range_behind_it(self):
        # The cover (64 KiB, or 50 MiB) ends past the head window: one range where the ID3v2
        # frames go on, which also holds the frame search behind the tag (64 KiB and three
        # frames long). Bytes fetched do not grow with the cover (they differ only by where the
        # tag's padding makes the range start).
        small_counts, small_sizes = self.counts("mp3")
        big_counts, big_sizes = self.counts("mp3big")
        self.assertLessEqual(max(small_counts + big_counts), 3)
        self.assertLessEqual(max(small_sizes + big_sizes) - min(small_sizes + big_sizes), 1024)
        self.assertLessEqual(max(small_sizes + big_sizes), HEAD + TAIL + FURTHER + 1024)

    def test_the_flac_m4a_and_wavpack_corpora(self):
        # The most requests a file: the two windows, and a range behind each thing that stands
        # before the metadata past the head window: the 16 MiB PICTURE before a FLAC file's
        # padding block (the small files' 1 KiB one is inside the head window); an M4A's moov
        # behind mdat, and in a large file its udta behind a sample table of 538 KB, read from
        # moov's first bytes; the 50 MiB cover item before the WavPack file's other APE items.
        # Each range past the windows asks for one window, so the bytes fetched do not grow
        # with the pictures, tables and audio skipped.
        for folder_name, most in (("flac", 2), ("flacbig", 3), ("m4a", 3), ("m4abig", 4),
                                  ("wavpack", 2), ("wavpackbig", 3)):
            with self.subTest(folder_name):
                for log in self.logs(folder_name):
                    self.assertLessEqual(len(log), most)
                    self.assertLessEqual(requested_bytes(log),
                                         HEAD + TAIL + (len(log) - 2) * FURTHER + 1024)


    def test_the_opus_corpora(self):
        # The page that ends the comment is found where the picture's full pages lead (its CRC,
        # serial and sequence number checked): the two windows and a range at that page, for a
        # 100,000-byte picture over 3 pages and a 10 MiB one over 216 alike; the bytes fetched
        # do not grow with the picture. A comment over pages that are not full is walked by the
        # page headers, each found from the one before: the walk's ranges double, so it costs a
        # handful of requests, not one for every page or two (which ran out of rounds).
        for folder_name in ("opus", "opusbig"):
            with self.subTest(folder_name):
                for log in self.logs(folder_name):
                    self.assertLessEqual(len(log), 3)
                    self.assertLessEqual(requested_bytes(log), HEAD + TAIL + FURTHER)
        mark = server.mark()
        record = tagscope.read(server.url_of("faults/walked.opus"))
        self.assertEqual(same(record, tagscope.read(os.path.join(root, "faults", "walked.opus")),
                              "walked.opus"), [])
        log = server.since(mark, "faults/walked.opus")[0]
        self.assertLessEqual(len(log), 10)
        self.assertLessEqual(requested_bytes(log), record["ogg"]["audio_start"] + MOST_FURTHER)


    def test_files_of_wide_steps_read_alike_past_the_rounds(self):
        # Walks that need more rounds than a file's record is made in: the MP4 file's 20 atoms
        # 200,000 bytes apart, the fragmented one's 30 fragments 300,000 bytes apart, and the
        # chain whose end is searched back over several windows
        # (at most 8) and whose first link's end is bisected for in a dozen probes (its reads
        # at most 32). After the windows and a range a round, the record is made once more with
        # each miss fetched where it is met: the same record as the path's, by read() and scan()
        # alike, by URL and from a file object, in a request for each step at most; and a scan
        # of them among other files gives every record.
        for relative, steps in (("faults/jumps.m4a", 20), ("faults/fragments.m4a", 30),
                                ("faults/chain.opus", 8 + 32)):
            with self.subTest(relative):
                path = os.path.join(root, relative)
                want = tagscope.read(path)
                self.assertTrue(want["read"])
                mark = server.mark()
                by_read = tagscope.read(server.url_of(relative))
                read_log = server.since(mark, relative)[0]
                mark = server.mark()
                by_scan = next(tagscope.scan([server.url_of(relative)]))
                scan_log = server.since(mark, relative)[0]
                self.assertEqual(same(by_read, want, relative), [])
                self.assertEqual(same(by_scan, want, relative), [])
                self.assertEqual(read_log, scan_log)
                self.assertGreater(len(read_log), 2 + MOST_ROUNDS - 1)
                self.assertLessEqual(len(read_log), 2 + steps)
                data = contents(path)
                self.assertEqual(same(tagscope.read(io.BytesIO(data)), tagscope.read(data=data),
                                      relative), [])
        # Every fragment counted; the first link's end found.
        one = tagscope.read(os.path.join(support.SOURCE, "tests", "readers", "fixtures", "mp4",
                                         "files", "aac_m48_frag.m4a"))["stream"]["duration"]
        self.assertAlmostEqual(tagscope.read(os.path.join(root, "faults", "fragments.m4a"))
                               ["stream"]["duration"], 30 * one, places=3)
        self.assertIsNotNone(tagscope.read(os.path.join(root, "faults", "chain.opus"))
                             ["ogg"]["last_page_offset"])
        mixed = ["corpus/track00020.mpc", "faults/jumps.m4a", "corpus/track00021.mpc",
                 "faults/chain.opus", "mp3/track00001.mp3"] * 3
        sources = [server.url_of(r) if n % 2 else io.BytesIO(contents(os.path.join(root, r)))
                   for n, r in enumerate(mixed)]
        for r, record in zip(mixed, tagscope.scan(sources, workers=4)):
            want = tagscope.read(os.path.join(root, r))
            if record["path"] is None:
                want = tagscope.read(data=contents(os.path.join(root, r)))
            self.assertEqual(same(record, want, r), [])

    def test_a_file_that_needs_more_than_the_caps(self):
        # A cap of requests or of bytes met in the rounds or after them: the file's error of
        # its own, not the readers' "Can not read the file", after no more than the cap; OSError
        # with EFBIG with strict=True; from a file object alike.
        cases = [("MOST_REQUESTS", 10, "faults/jumps.m4a", "10 range requests"),
                 ("MOST_REQUESTS", 19, "faults/jumps.m4a", "19 range requests"),
                 ("MOST_BYTES", 1 << 20, "faults/jumps.m4a", "1 MiB"),
                 ("MOST_BYTES", 7 << 18, "faults/chain.opus", "1.75 MiB")]
        saved = {cap: getattr(tagscope._sources, cap) for cap in ("MOST_REQUESTS", "MOST_BYTES")}
        try:
            for cap, most, relative, words in cases:
                with self.subTest(cap=cap, most=most):
                    setattr(tagscope._sources, cap, most)
                    url = server.url_of(relative)
                    mark = server.mark()
                    record = next(tagscope.scan([url]))
                    log = server.since(mark, relative)[0]
                    if cap == "MOST_REQUESTS":
                        self.assertEqual(len(log), most)
                    else:
                        self.assertLessEqual(requested_bytes(log), most)
                        self.assertGreater(len(log), 2 + MOST_ROUNDS - 1 if most > 1 << 20 else 2)
                    self.assertFalse(record["read"])
                    self.assertEqual(record["error"], f"Cannot fetch the file (needs more than "
                                                      f"{words}): {url}")
                    with self.assertRaises(OSError) as raised:
                        tagscope.read(url, strict=True)
                    self.assertEqual((raised.exception.errno, raised.exception.filename),
                                     (errno.EFBIG, url))
                    self.assertIn(f"needs more than {words}", tagscope.read(
                        io.BytesIO(contents(os.path.join(root, relative))))["error"])
                    setattr(tagscope._sources, cap, saved[cap])
        finally:
            for cap, most in saved.items():
                setattr(tagscope._sources, cap, most)
        self.assertTrue(tagscope.read(server.url_of("faults/jumps.m4a"))["read"])


class Failures(unittest.TestCase):
    def setUp(self):
        self.file = "faults/track2.mpc"

    def test_an_interrupt_while_fetching_past_the_rounds_is_raised(self):
        # A KeyboardInterrupt out of a file object's read while the readers fetch on demand (its
        # 20th read: after the windows and the rounds) is raised by read() and scan(), not taken
        # for the file's error; the next read of the same bytes reads.
        data = contents(os.path.join(root, "faults", "jumps.m4a"))

        class Interrupting(io.BytesIO):
            reads = 0

            def read(self, *args):
                self.reads += 1
                if self.reads == 20:
                    raise KeyboardInterrupt
                return super().read(*args)

        with self.assertRaises(KeyboardInterrupt):
            tagscope.read(Interrupting(data))
        with self.assertRaises(KeyboardInterrupt):
            list(tagscope.scan([io.BytesIO(data), Interrupting(data)], workers=2))
        self.assertTrue(tagscope.read(io.BytesIO(data))["read"])

    def test_each_failure_is_the_files_error_and_the_scan_goes_on(self):
        cases = [
            ("404", server.url_of("corpus/missing.mpc"), FileNotFoundError, "HTTP 404"),
            ("403", server.url_of(self.file, "403"), PermissionError, "HTTP 403"),
            ("500", server.url_of(self.file, "500"), OSError, "HTTP 500"),
            ("drop", server.url_of(self.file, "drop"), ConnectionResetError, "connection lost"),
            ("norange", server.url_of(self.file, "norange"), OSError, "the server ignores ranges"),
            ("slow", server.url_of(self.file, "slow"), TimeoutError, "timed out"),
            ("refused", "http://127.0.0.1:9/x.mpc", ConnectionRefusedError, "Cannot fetch"),
        ]
        good = server.url_of("faults/track3.mpc")
        options = {"timeout": 0.5}
        urls = [u for _, u, _, _ in cases]
        records = list(tagscope.scan([good] + urls + [good], storage_options=options))
        self.assertTrue(records[0]["read"] and records[-1]["read"])
        for (what, url, error, words), record in zip(cases, records[1:]):
            self.assertFalse(record["read"], what)
            self.assertEqual(record["path"], url)
            self.assertIn(words, record["error"], what)
            self.assertTrue(record["error"].endswith(url), what)
            with self.assertRaises(error, msg=what) as raised:
                tagscope.read(url, strict=True, storage_options=options)
            self.assertEqual(raised.exception.filename, url)
        # The server that ignores Range sent the whole file; it was cut off after the window.
        self.assertEqual(len(server.requests(self.file, "norange")), 2)

    def test_a_failure_in_a_walks_ranges_ends_the_file_in_bounded_time(self):
        # The Opus file's comment over pages that are not full is walked in growing ranges (up
        # to 8 MiB): a fault met in its 3rd range or its 6th (its 6th to 10th request) is the file's error,
        # the scan goes on, nothing is asked after it, and the time is bounded by the timeout
        # of that request. The MP4 file of wide steps alike, from its 20th request on: past its
        # rounds, where each miss is fetched as the reader meets it.
        cases = [(relative, fault, start, error, words)
                 for relative, start in (("faults/walked.opus", 6),
                                         ("faults/walked.opus", 9), ("faults/jumps.m4a", 20))
                 for fault, error, words in (
                     ("500", OSError, "HTTP 500"), ("drop", ConnectionResetError, "connection lost"),
                     ("norange", OSError, "the server ignores ranges"),
                     ("slow", TimeoutError, "timed out"))]
        options = {"timeout": 0.5}
        good = server.url_of("faults/track3.mpc")
        urls = [server.url_of(relative, fault, start) for relative, fault, start, _, _ in cases]
        began = time.monotonic()
        records = list(tagscope.scan([good] + urls + [good], storage_options=options))
        self.assertLess(time.monotonic() - began, 20)
        self.assertTrue(records[0]["read"] and records[-1]["read"])
        for (relative, fault, start, error, words), url, record in zip(cases, urls, records[1:]):
            what = f"{relative}: {fault} from request {start}"
            self.assertFalse(record["read"], what)
            self.assertEqual(record["path"], url)
            self.assertIn(words, record["error"], what)
            self.assertTrue(record["error"].endswith(url), what)
            self.assertEqual(len(server.requests(relative, fault, start)), start, what)
            # read() alike, on a URL of its own (the fault counts the requests of a URL).
            url = server.url_of(relative, fault, start + 1)
            began = time.monotonic()
            with self.assertRaises(error, msg=what) as raised:
                tagscope.read(url, strict=True, storage_options=options)
            self.assertLess(time.monotonic() - began, 5, what)
            self.assertEqual(raised.exception.filename, url)
            self.assertEqual(len(server.requests(relative, fault, start + 1)), start + 1, what)


if __name__ == "__main__":
    support.main()
