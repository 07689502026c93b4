#!/usr/bin/python3
"""Compares what tagscope --json reads from the FLAC fixtures with mutagen's reading, key by
key: the vorbis_comment object's standard fields and items, the flac object's pictures and
samples, and the merged tags. mutagen shows each key's values as a list and does not split
"3/12": its TRACKNUMBER text is split here at "/", the number before as `track` and the one after
as `track_total` (else TRACKTOTAL, else TOTALTRACKS), and likewise for discs; values of one key
are joined by "; ". Exit status 77 when mutagen is missing."""
import json
import os
import subprocess
import sys

from vorbis_mutagen import Tally, first_of, number, split_number

try:
    from mutagen.flac import FLAC
except ImportError:
    print("mutagen is not installed: skipped")
    sys.exit(77)

tagscope, folder = sys.argv[1], sys.argv[2]
paths = sorted(os.path.join(folder, n) for n in os.listdir(folder) if n.endswith(".flac"))
records = json.loads(subprocess.run([tagscope, "--json"] + paths, check=True,
                                    capture_output=True).stdout)
tally = Tally("mutagen")
check = tally.check


for path, record in zip(paths, records):
    m = FLAC(path)
    tags = m.tags
    first = first_of(tags)
    expected = {
        "title": first("title"), "artist": first("artist"), "album": first("album"),
        "album_artist": first("albumartist", "album artist"), "year": first("date", "year"),
        "genre": first("genre"), "comment": first("comment", "description"),
        "composer": first("composer"), "encoder": first("encoder"),
        "copyright": first("copyright"), "language": first("language"),
    }
    for key, total_keys in (("track", ("tracktotal", "totaltracks")),
                            ("disc", ("disctotal", "totaldiscs"))):
        expected[key], total = split_number(tags, key)
        if total is None:
            totals = [tags[k][0] for k in total_keys if k in tags]
            total = number(totals[0]) if totals else None
        expected[key + "_total"] = total
    ours = record["vorbis_comment"]
    for key, value in expected.items():
        check(path, "vorbis_comment." + key, ours.get(key), value)
        if value is not None:
            check(path, "tags." + key, record["tags"].get(key), value)
    check(path, "vendor", ours["vendor"], tags.vendor)
    check(path, "items", [(i["key"], i.get("text")) for i in ours["items"]], list(tags))
    pictures = [b["picture"] for b in record["flac"]["blocks"] if "picture" in b]
    check(path, "pictures", [(p["type"], p["mime"], p["description"], p["size"]) for p in pictures],
          [(p.type, p.mime, p.desc, len(p.data)) for p in m.pictures])
    check(path, "sample_rate", record["stream"]["sample_rate"], m.info.sample_rate)
    check(path, "channels", record["stream"]["channels"], m.info.channels)
    check(path, "bits_per_sample", record["stream"]["bits_per_sample"], m.info.bits_per_sample)
    # mutagen has no length where STREAMINFO stores none; there the last frame gives it.
    if m.info.total_samples:
        check(path, "samples", record["stream"]["samples"], m.info.total_samples)
        # mutagen cuts the rate to an integer where tagscope rounds it.
        check(path, "bit_rate", record["stream"]["bit_rate"] in (m.info.bitrate, m.info.bitrate + 1), True)

tally.finish()
