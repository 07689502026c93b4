"""tagscope.types against the JSON Schema and against the records of every sample: a member
added to the record, or a type changed, without its TypedDict fails here."""
import json
import os
import subprocess
import sys
import tempfile
import typing
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import support  # noqa: E402

import tagscope  # noqa: E402
from tagscope import types  # noqa: E402

SCHEMA = os.path.join(support.SOURCE, "docs", "tagscope.schema.json")

# The TypedDict of each object of the schema's $defs.
DEFS = {
    "record": types.Record, "stream": types.Stream, "tags": types.Tags,
    "tags_from": types.TagsFrom, "cdatrack": types.CDATrack, "mpegplus": types.MPEGplus,
    "musepack": types.Musepack, "id3v1": types.ID3v1, "id3v2": types.ID3v2, "ape": types.APE,
    "lyrics3v2": types.Lyrics3v2, "lyrics3v2Field": types.Lyrics3v2Field, "frame": types.Frame,
    "picture": types.Picture, "item": types.Item, "wavpack": types.WavPack, "tta": types.TTA,
    "monkeys_audio": types.MonkeysAudio,
    "mpeg": types.MPEG, "mp4": types.MP4, "mp4Track": types.MP4Track,
    "mp4Chapter": types.MP4Chapter, "mp4_tags": types.MP4Tags, "mp4Item": types.MP4Item,
    "flac": types.FLAC, "flacBlock": types.FLACBlock, "ogg": types.Ogg,
    "oggStream": types.OggStream, "vorbis_comment": types.VorbisComment,
}
JSON_TYPES = {"integer": int, "number": float, "string": str, "boolean": bool, "array": list,
              "object": dict}


def is_typed_dict(hint):
    return isinstance(hint, type) and issubclass(hint, dict) and hasattr(hint, "__required_keys__")


def optional_of(hint):
    """(the hint without None, whether None is allowed)."""
    args = typing.get_args(hint)
    if typing.get_origin(hint) is typing.Union and type(None) in args:
        rest = [a for a in args if a is not type(None)]
        return rest[0], True
    return hint, False


class Schema:
    def __init__(self):
        with open(SCHEMA) as f:
            self.defs = json.load(f)["$defs"]

    def resolve(self, node):
        while "$ref" in node:
            node = self.defs[node["$ref"].rsplit("/", 1)[1]]
        return node

    def variants(self, node):
        """The object alternatives of a node, and whether null is one of its values."""
        node = self.resolve(node)
        objects, nullable = [], False
        for alt in node.get("oneOf", [node]):
            alt = self.resolve(alt)
            kinds = alt.get("type")
            kinds = kinds if isinstance(kinds, list) else [kinds]
            if "null" in kinds or alt.get("const", 0) is None or None in alt.get("enum", []):
                nullable = True
            if "properties" in alt:
                objects.append(alt)
        return objects, nullable


class SchemaTest(unittest.TestCase):
    """Each object of the schema and its TypedDict have the same keys, required alike, of the
    same types."""

    def compare(self, schema, node, typed, where):
        objects, _ = schema.variants(node)
        self.assertTrue(objects, where)
        keys = {}
        for alt in objects:
            keys.update(alt["properties"])
        hints = typing.get_type_hints(typed)
        self.assertEqual(set(hints), set(keys), where)
        if len(objects) == 1:
            # One shape: its required members are the TypedDict's required keys.
            self.assertEqual(set(typed.__required_keys__), set(objects[0].get("required", [])), where)
        else:
            # Several shapes ({"ran": false}, {"read": false}, the full one): no key always there.
            self.assertEqual(set(typed.__required_keys__), set(), where)
        for key, member in keys.items():
            self.compare_member(schema, member, hints[key], f"{where}.{key}")

    def compare_member(self, schema, member, hint, where):
        hint, optional = optional_of(hint)
        objects, nullable = schema.variants(member)
        member = schema.resolve(member)
        self.assertEqual(optional, nullable, where)
        if objects:
            self.assertTrue(is_typed_dict(hint), where)
            return self.compare(schema, member, hint, where)
        if typing.get_origin(hint) is list:
            self.assertEqual(member.get("type"), "array", where)
            (element,) = typing.get_args(hint)
            if is_typed_dict(element):
                return self.compare(schema, member["items"], element, where + "[]")
            return self.compare_member(schema, member["items"], element, where + "[]")
        kinds = member.get("type")
        if kinds is None:  # an enum or a const
            values = member.get("enum", [member.get("const")])
            kinds = sorted({type(v).__name__ for v in values if v is not None})
            self.assertEqual(kinds, [hint.__name__], where)
            return
        kinds = [k for k in (kinds if isinstance(kinds, list) else [kinds]) if k != "null"]
        self.assertEqual([JSON_TYPES[k] for k in kinds], [hint], where)

    def test_every_object_of_the_schema_has_its_typed_dict(self):
        schema = Schema()
        objects = {name for name, node in schema.defs.items() if schema.variants(node)[0]}
        self.assertEqual(objects, set(DEFS))
        for name, typed in DEFS.items():
            with self.subTest(name):
                self.compare(schema, schema.defs[name], typed, name)


class RecordsTest(unittest.TestCase):
    """The records of every sample and fixture, and of files that cannot be read, fit the
    TypedDicts: no key they do not declare, every required key, values of the declared types."""

    def fits(self, value, hint, where):
        hint, optional = optional_of(hint)
        if value is None:
            self.assertTrue(optional, f"{where}: None")
        elif is_typed_dict(hint):
            self.assertIsInstance(value, dict, where)
            hints = typing.get_type_hints(hint)
            self.assertLessEqual(set(value), set(hints), where)
            self.assertLessEqual(set(hint.__required_keys__), set(value), where)
            for key, member in value.items():
                self.fits(member, hints[key], f"{where}[{key!r}]")
        elif typing.get_origin(hint) is list:
            self.assertIsInstance(value, list, where)
            (element,) = typing.get_args(hint)
            for i, member in enumerate(value):
                self.fits(member, element, f"{where}[{i}]")
        elif hint is int:
            self.assertIs(type(value), int, where)
        else:
            self.assertIsInstance(value, hint, where)

    def test_every_record_fits(self):
        paths = support.sample_files()
        self.assertGreater(len(paths), 30)
        with tempfile.TemporaryDirectory() as folder:
            for name, data in (("empty.mpc", b""), ("short.cda", b"RIFF"), ("plain.mp3", b"no tags"),
                               ("bad.mpc", b"MPCK" + bytes(60))):
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(data)
                paths.append(os.path.join(folder, name))
            paths += [folder, os.path.join(folder, "missing.mpc")]
            records = list(tagscope.scan(paths))
        seen = set()
        for path, record in zip(paths, records):
            self.fits(record, types.Record, os.fsdecode(path))
            seen.update(k for k, v in record.items() if isinstance(v, dict))
        # Every object the record may hold is met, so each TypedDict is checked against one.
        hints = typing.get_type_hints(types.Record)
        self.assertEqual(seen, {k for k, h in hints.items() if is_typed_dict(optional_of(h)[0])})

    def test_gains_the_stream_does_not_store_are_none(self):
        # A version-7 header whose album peak and gain are 0: not stored.
        header = bytes.fromhex("4d502b0703000000ea18a05c671d9f0300000000000000d099bfbf0173")
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "no-album-gain.mpc")
            with open(path, "wb") as f:
                f.write(header + bytes(400))
            record = tagscope.read(path)
        gains = record["musepack"]["replay_gain"]
        self.assertEqual((gains["title_gain_db"], gains["album_gain_db"], gains["album_peak"]),
                         (9.27, None, None))
        self.fits(record, types.Record, path)
        try:
            import jsonschema
        except ImportError:
            return
        with open(SCHEMA) as f:
            schema = json.load(f)
        errors = list(jsonschema.Draft202012Validator(schema).iter_errors([record]))
        self.assertEqual([e.message for e in errors], [])


class CheckerTest(unittest.TestCase):
    """What a type checker makes of a record (mypy, where installed)."""

    def test_a_checker_knows_the_records_members(self):
        try:
            import mypy  # noqa: F401
        except ImportError:
            self.skipTest("mypy is not installed")
        code = (
            "import tagscope\n"
            "record = tagscope.read('x.mpc')\n"
            "stream = record['stream']\n"
            "reveal_type(stream)\n"
            "if stream is not None:\n"
            "    reveal_type(stream['duration'])\n"
            "    reveal_type(stream['replay_gain'])\n"
            "    stream['durations']\n"
            "for r in tagscope.scan(['a'], recursive=True, ext='mpc'):\n"
            "    reveal_type(r['id3v2']['frames'][0]['picture']['mime'])\n"
            "tagscope.scan(['a'], ext=5)\n"
        )
        with tempfile.TemporaryDirectory() as folder:
            script = os.path.join(folder, "use.py")
            with open(script, "w") as f:
                f.write(code)
            env = dict(os.environ, MYPYPATH=os.path.dirname(os.path.dirname(tagscope.__file__)))
            run = subprocess.run([sys.executable, "-m", "mypy", "--no-incremental", "--cache-dir",
                                  os.path.join(folder, "cache"), script], capture_output=True,
                                 text=True, env=env, cwd=folder)
        lines = run.stdout.splitlines()
        notes = [l.split("Revealed type is ", 1)[1] for l in lines if "Revealed type is" in l]
        self.assertEqual(len(notes), 4, run.stdout)
        self.assertIn("tagscope.types.Stream", notes[0])
        self.assertIn("None", notes[0])
        self.assertIn("builtins.float", notes[1])
        self.assertIn("tagscope.types.ReplayGain", notes[2])
        self.assertIn("builtins.str", notes[3])
        errors = [l for l in lines if ": error:" in l]
        self.assertEqual(len(errors), 2, run.stdout)
        self.assertIn("durations", errors[0])
        self.assertIn("ext", errors[1])


if __name__ == "__main__":
    support.main()
