"""legacy_encoding= of read() and scan(): the code page of 8-bit tag text, as --legacy-encoding."""
import json
import os
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import support  # noqa: E402

import tagscope  # noqa: E402


def id3v2_frame(frame_id, content):
    return frame_id.encode() + struct.pack(">I", len(content)) + b"\0\0" + content


def tagged(text, code_page):
    """ID3v2.3 with the text in a TIT2 and a COMM of encoding 0 and a UTF-8 TALB; an ID3v1
    trailer with it as the title."""
    stored = text.encode(code_page)
    frames = (id3v2_frame("TIT2", b"\0" + stored)
              + id3v2_frame("TALB", b"\3" + "Альбом".encode())
              + id3v2_frame("COMM", b"\0eng\0" + stored))
    size = len(frames)
    syncsafe = bytes((size >> s) & 0x7F for s in (21, 14, 7, 0))
    trailer = b"TAG" + stored.ljust(30, b"\0") + bytes(94) + b"\xff"
    return b"ID3\3\0\0" + syncsafe + frames + bytes(300) + trailer


CASES = [
    ("cp1251", "cp1251", "Привет"),
    ("CP1250", "cp1250", "Łódź"),
    ("shift_jis", "cp932", "日本語"),
    ("koi8-u", "koi8_u", "Україна"),
    ("big5", "cp950", "中文"),
]


class LegacyEncodingTest(unittest.TestCase):
    def setUp(self):
        self._folder = tempfile.TemporaryDirectory()
        self.addCleanup(self._folder.cleanup)
        self.paths = {}
        for name, python_codec, text in CASES:
            path = os.path.join(self._folder.name, f"{python_codec}.mp3")
            with open(path, "wb") as f:
                f.write(tagged(text, python_codec))
            self.paths[name] = path

    def test_read_gives_the_standard_view_in_the_code_page(self):
        for name, codec, text in CASES:
            with self.subTest(name):
                path = self.paths[name]
                record = tagscope.read(path, legacy_encoding=name)
                self.assertEqual(record["tags"]["title"], text)
                self.assertEqual(record["tags"]["comment"], text)
                self.assertEqual(record["tags"]["album"], "Альбом")
                self.assertEqual(record["id3v1"]["title"], text)
                self.assertEqual(record["id3v2"]["frames"][0]["text"], text)
                plain = tagscope.read(path)
                self.assertNotEqual(plain["tags"]["title"], text)
                self.assertEqual(plain["id3v2"]["title"], text.encode(codec).decode("latin-1"))
                for tag in ("id3v1", "id3v2", "ape"):
                    self.assertEqual(record[tag]["exact"], plain[tag]["exact"], tag)
                # The record is the inspector's with the same option.
                out = subprocess.run([support.CLI, "--json", "--legacy-encoding", name, path],
                                     check=True, capture_output=True).stdout
                self.assertEqual(support.differences(record, json.loads(out)[0]), [])

    def test_scan_gives_the_same_records_on_its_threads(self):
        paths = [self.paths["shift_jis"], self.paths["cp1251"]] * 20
        records = list(tagscope.scan(paths, 4, legacy_encoding="SHIFT_JIS"))
        self.assertEqual(records[0]["tags"]["title"], "日本語")
        for path, record in zip(paths, records):
            self.assertEqual(record, tagscope.read(path, legacy_encoding="shift_jis"))
        self.assertEqual([r["tags"] for r in tagscope.scan(paths[:2])],
                         [tagscope.read(p)["tags"] for p in paths[:2]])

    def test_an_unknown_name_raises(self):
        path = self.paths["cp1251"]
        for name in ("latin1", "", "utf-8", "cp1259"):
            with self.subTest(name):
                with self.assertRaisesRegex(ValueError, "unknown code page"):
                    tagscope.read(path, legacy_encoding=name)
                with self.assertRaisesRegex(ValueError, "unknown code page"):
                    tagscope.scan([path], legacy_encoding=name)
        with self.assertRaises(TypeError):
            tagscope.read(path, legacy_encoding=b"cp1251")
        with self.assertRaises(TypeError):
            tagscope.read(path, False, "cp1251")  # keyword only


if __name__ == "__main__":
    support.main()
