"""tagscope.dask on a distributed.LocalCluster of two worker processes (loopback only), against
the tagscope program's records."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import support  # noqa: E402

support.import_or_skip("dask")
support.import_or_skip("distributed")
pd = support.import_or_skip("pandas")

import dask.bag  # noqa: E402
import distributed  # noqa: E402

import tagscope.dask  # noqa: E402


def setUpModule():
    global cluster, client, folder, paths, want
    folder = tempfile.TemporaryDirectory()
    corpus = os.path.join(folder.name, "corpus")
    os.mkdir(corpus)
    subprocess.run([os.environ["TAGSCOPE_WRITE_CORPUS"], corpus, "300"], check=True)
    paths = sorted(os.path.join(corpus, n) for n in os.listdir(corpus))
    paths += [os.fsdecode(p) for p in support.sample_files()]
    paths.insert(150, os.path.join(folder.name, "missing.mpc"))
    want = support.cli_records(paths)
    # The workers are processes of their own: they find the package through PYTHONPATH.
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=2, processes=True,
                                       host="127.0.0.1", dashboard_address=None,
                                       worker_dashboard_address=None, silence_logs=40)
    client = distributed.Client(cluster)


def tearDownModule():
    client.close()
    cluster.close()
    folder.cleanup()


class BagTest(unittest.TestCase):
    def test_the_records_are_the_programs_in_order(self):
        for given in (paths, iter(paths), dask.bag.from_sequence(paths, npartitions=7)):
            with self.subTest(given=type(given).__name__):
                bag = tagscope.dask.read_bag(given, partition_size=64)
                got = bag.compute()
                self.assertEqual(len(got), len(want))
                for g, w in zip(got, want):
                    self.assertEqual(support.differences(g, w), [], w["path"])
        # Both worker processes took part.
        self.assertEqual(len(client.scheduler_info()["workers"]), 2)

    def test_no_paths_and_wrong_arguments(self):
        self.assertEqual(tagscope.dask.read_bag([]).compute(), [])
        self.assertRaises(TypeError, tagscope.dask.read_bag, paths[0])


class UrlTest(unittest.TestCase):
    def test_workers_fetch_urls_by_range_requests(self):
        try:
            from range_server import RangeServer
        except ImportError:
            self.skipTest("needs python3-aiohttp (the test server)")
        corpus = sorted(os.listdir(os.path.join(folder.name, "corpus")))
        relative = [f"corpus/{corpus[i % len(corpus)]}" for i in range(1000)]
        with RangeServer(folder.name) as server:
            urls = [server.url_of(r) for r in relative]
            got = tagscope.dask.read_bag(urls, partition_size=100,
                                         storage_options={"timeout": 30}).compute()
        self.assertEqual(len(got), 1000)
        local = {r: tagscope.read(os.path.join(folder.name, r)) for r in set(relative)}
        for r, url, g in zip(relative, urls, got):
            self.assertEqual(g["path"], url)
            g, w = dict(g), dict(local[r])
            g.pop("path"), w.pop("path")
            self.assertEqual(support.differences(g, w), [], r)


class DataFrameTest(unittest.TestCase):
    def test_rows_follow_the_records(self):
        frame = tagscope.dask.read_dataframe(paths, partition_size=100).compute()
        self.assertEqual(list(frame.columns), [c[0] for c in tagscope.dask.COLUMNS])
        self.assertEqual([str(t) for t in frame.dtypes], [c[1] for c in tagscope.dask.COLUMNS])
        self.assertEqual(list(frame["path"]), [w["path"] for w in want])
        self.assertEqual(list(frame["kind"]), [w["kind"] for w in want])
        self.assertEqual(list(frame["read"]), [w["read"] for w in want])
        missing = frame.iloc[150]
        self.assertFalse(missing["read"])
        self.assertEqual(missing["error"], want[150]["error"])
        self.assertTrue(pd.isna(frame["error"].iloc[0]))

    def test_values_and_nulls_keep_the_columns_type(self):
        records = [
            {"path": "a.mpc", "kind": "musepack", "read": True,
             "musepack": {"valid": True, "error": None, "stream_version": 8, "sample_rate": 44100,
                          "channels": 2, "samples": 220500, "duration": 5, "bit_rate": 191234,
                          "profile": "Standard", "quality": 5, "encoder": "1.30.1", "pns": False,
                          "gapless": True, "seek_table": True, "crc_ok": True,
                          "replay_gain": {"title_gain_db": -3.5, "title_peak": 0.75,
                                          "album_gain_db": None, "album_peak": 0.5}},
             "id3v2": {"read": True, "title": "Björk \U0001F600", "track": 3, "disc_total": 0},
             "ape": {"read": True, "title": "\udcff", "track": "7"}},
            {"path": "b.mp3", "kind": "tags", "read": True, "musepack": None,
             "id3v1": {"read": True, "year": "1999", "track": 12}},
            {"path": "c", "kind": "tags", "read": False, "error": "The file does not exist: c"},
        ]
        frame = tagscope.dask.records_to_frame(records)
        self.assertEqual([str(t) for t in frame.dtypes], [c[1] for c in tagscope.dask.COLUMNS])
        a, b, c = (frame.iloc[i] for i in range(3))
        self.assertEqual(a["musepack_stream_version"], 8)
        self.assertEqual(a["musepack_duration"], 5.0)
        self.assertEqual(a["musepack_quality"], 5.0)
        self.assertEqual(a["musepack_bit_rate"], 191234)
        self.assertEqual(a["musepack_encoder"], "1.30.1")
        self.assertEqual(a["musepack_pns"], False)
        self.assertEqual(a["musepack_title_gain_db"], -3.5)
        self.assertEqual(a["musepack_album_peak"], 0.5)
        self.assertEqual(a["id3v2_title"], "Björk \U0001F600")
        self.assertEqual(a["id3v2_track"], 3)
        self.assertEqual(a["id3v2_disc_total"], 0)
        self.assertEqual(a["ape_title"], "\udcff")
        self.assertEqual(b["id3v1_year"], "1999")
        self.assertEqual(c["error"], "The file does not exist: c")
        # JSON null, an absent member, an absent object and a value of another type: all null.
        for row, column in ((a, "musepack_error"), (a, "musepack_album_gain_db"), (a, "musepack_mid_side"),
                            (a, "ape_track"), (a, "id3v1_title"), (b, "musepack_valid"),
                            (b, "musepack_title_peak"), (c, "id3v2_track"), (b, "error")):
            with self.subTest(row=row["path"], column=column):
                self.assertIs(row[column], pd.NA)
        self.assertEqual(len(tagscope.dask.records_to_frame([])), 0)

    def test_the_common_columns_come_first_and_none_is_always_empty(self):
        names = [c[0] for c in tagscope.dask.COLUMNS]
        self.assertEqual(names[:4], ["path", "kind", "read", "error"])
        groups = [n.split("_", 1)[0] for n in names[4:]]
        # Each group in one run, in this order.
        runs = [g for i, g in enumerate(groups) if i == 0 or groups[i - 1] != g]
        self.assertEqual(runs, ["stream", "tags", "musepack", "id3v1", "id3v2", "ape"])
        for name in ("stream_track_gain_db", "stream_warnings", "stream_samples_exact",
                     "tags_album_artist", "tags_disc_total", "id3v2_album_artist", "ape_disc"):
            with self.subTest(present=name):
                self.assertIn(name, names)
        # Fields the tag's standard view never holds.
        for name in ("id3v1_composer", "id3v1_encoder", "id3v1_copyright", "id3v1_language",
                     "id3v1_link", "id3v1_album_artist", "id3v1_track_total", "id3v1_disc",
                     "id3v1_disc_total", "ape_encoder", "ape_language", "ape_link"):
            with self.subTest(absent=name):
                self.assertNotIn(name, names)

    def test_stream_and_merged_tags_of_every_kind(self):
        cases = [
            ({"stream": {"format": "musepack", "samples": 1152, "samples_exact": True,
                         "bit_rate": 190000, "lossless": False, "warnings": ["One.", "Two."],
                         "replay_gain": {"track_gain_db": -2.5, "track_peak": None},
                         "replay_gain_from": "ape"},
              "tags": {"title": "T", "album_artist": "B", "track": 4, "disc_total": 2}},
             {"stream_format": "musepack", "stream_samples": 1152, "stream_samples_exact": True,
              "stream_bit_rate": 190000, "stream_lossless": False, "stream_warnings": "One.; Two.",
              "stream_track_gain_db": -2.5, "stream_replay_gain_from": "ape", "tags_title": "T",
              "tags_album_artist": "B", "tags_track": 4, "tags_disc_total": 2},
             ("stream_track_peak", "stream_album_gain_db", "stream_encoder", "tags_year")),
            ({"stream": {"format": "cdda", "warnings": []}, "tags": {}},
             {"stream_format": "cdda"}, ("stream_warnings", "tags_title")),
            ({"stream": {"warnings": ["A.", 3]}, "tags": None}, {},
             ("stream_warnings", "tags_track")),
            ({"stream": None}, {}, ("stream_format", "stream_warnings")),
        ]
        for record, values, nulls in cases:
            with self.subTest(record=record):
                row = tagscope.dask.records_to_frame([record]).iloc[0]
                for name, value in values.items():
                    self.assertEqual(row[name], value, name)
                for name in nulls:
                    self.assertIs(row[name], pd.NA, name)
        # A CD track file, as the program reads it: its stream and its names from the database.
        track = [w for w in want if w["kind"] == "cdatrack" and w["cdatrack"].get("title")][0]
        frame = tagscope.dask.read_dataframe([track["path"]]).compute()
        row = frame.iloc[0]
        self.assertEqual(row["stream_format"], "cdda")
        self.assertEqual(row["stream_sample_rate"], 44100)
        self.assertTrue(row["stream_lossless"])
        self.assertIs(row["stream_warnings"], pd.NA)
        self.assertEqual(row["tags_title"], track["cdatrack"]["title"])
        self.assertEqual(row["tags_track"], track["cdatrack"]["track"])


if __name__ == "__main__":
    support.main()
