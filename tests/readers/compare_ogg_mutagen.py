#!/usr/bin/python3
"""Compares what tagscope --json reads from the Ogg fixtures with mutagen's reading and with
the decoders: the standard tag fields and items of the vorbis_comment object and the merged
tags against mutagen (its TRACKNUMBER text split at "/" here, values of one key joined by
"; "), the rate and channels against mutagen, and `samples` against expected.txt, which
make_fixtures.sh wrote from oggdec, `opusdec --rate 48000` and flac -d (of a chained file,
c_*, its first link's; of a multiplexed one, m_*, its first stream's, which mutagen reads as
well). Exit status 77 when mutagen is missing."""
import json
import os
import subprocess
import sys

from vorbis_mutagen import Tally, first_of, split_number

try:
    import mutagen
except ImportError:
    print("mutagen is not installed: skipped")
    sys.exit(77)

tagscope, folder = sys.argv[1], sys.argv[2]
paths = sorted(os.path.join(folder, n) for n in os.listdir(folder)
               if n.endswith((".ogg", ".opus", ".oga")))
decoded = {}
with open(os.path.join(folder, "expected.txt")) as f:
    for line in f:
        if line.strip() and not line.startswith("#"):
            name, samples, _ = line.split()
            decoded[name] = int(samples)
records = json.loads(subprocess.run([tagscope, "--json"] + paths, check=True,
                                    capture_output=True).stdout)
tally = Tally("theirs")
check = tally.check


for path, record in zip(paths, records):
    m = mutagen.File(path)
    tags = m.tags
    first = first_of(tags)
    expected = {
        "title": first("title"), "artist": first("artist"), "album": first("album"),
        "album_artist": first("albumartist", "album artist"), "year": first("date", "year"),
        "genre": first("genre"), "comment": first("comment", "description"),
        "encoder": first("encoder"),
    }
    expected["track"], expected["track_total"] = split_number(tags, "track")
    ours = record["vorbis_comment"]
    for key, value in expected.items():
        check(path, "vorbis_comment." + key, ours.get(key), value)
        check(path, "tags." + key, record["tags"].get(key), value)
    check(path, "vendor", ours["vendor"], tags.vendor)
    check(path, "items", [i["key"].lower() for i in ours["items"]], [k.lower() for k, _ in tags])
    check(path, "kind", record["kind"], "ogg")
    check(path, "container", record["stream"]["container"], "ogg")
    check(path, "channels", record["stream"]["channels"], m.info.channels)
    # mutagen gives an Opus file's rate as 48000, the rate it decodes at.
    check(path, "sample_rate", record["stream"]["sample_rate"],
          getattr(m.info, "sample_rate", 48000))
    check(path, "samples", record["stream"]["samples"], decoded[os.path.basename(path)])
    check(path, "duration", round(record["stream"]["duration"], 3), round(m.info.length, 3))
    # Two streams: chained (one at the start, the other after it) or multiplexed (two at the
    # start); the warning always.
    name = os.path.basename(path)
    two = name.startswith(("c_", "m_"))
    check(path, "more_streams", record["ogg"]["more_streams"], two)
    check(path, "streams at the start", len(record["ogg"]["streams"]),
          2 if name.startswith("m_") else 1)
    check(path, "the warning of more streams",
          any("more than one logical stream" in w for w in record["stream"]["warnings"]), two)

tally.finish()
