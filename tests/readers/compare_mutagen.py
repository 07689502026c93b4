#!/usr/bin/python3
"""Compares the standard view of every ID3v2 and APE tag in the given folders (text_dump's
output) with mutagen's reading: ID3(path, load_v1=False) and APEv2(path).

Where the two are meant to differ the comparison follows this project's rules: genre names
are spelled as GenreTable spells them, each distinct genre once, and a genre number without a
name stays the number (mutagen says "Unknown"); APEv1 values are Windows-1252 (mutagen reads
them as UTF-8, so APEv1 tags are left out). Three more, each with its reason at the code that
applies it: empty values behind a frame's last value, the one comment of a tag, frames
compared one by one where mutagen merges them, and the year. Exit status 77 when mutagen is missing."""
import copy
import json
import os
import subprocess
import sys

try:
    from mutagen.apev2 import APEv2, APENoHeaderError
    from mutagen.id3 import ID3, ID3NoHeaderError, TCON
    from mutagen._constants import GENRES
except ImportError:
    print("mutagen is not installed: skipped")
    sys.exit(77)

dump, folders = sys.argv[1], sys.argv[2:]
genre_names = subprocess.run([dump, "--genres"], check=True, capture_output=True, text=True).stdout.split("\n")[:-1]
spelling = {name: genre_names[i] for i, name in enumerate(GENRES) if i < len(genre_names)}

# Version 2.2 frame IDs as mutagen names them.
V22 = dict(TT1="TIT1", TT2="TIT2", TT3="TIT3", TP1="TPE1", TP2="TPE2", TP3="TPE3", TP4="TPE4",
           TAL="TALB", TRK="TRCK", TPA="TPOS", TYE="TYER", TDA="TDAT", TIM="TIME", TRD="TRDA",
           TOR="TORY", TCO="TCON", TCM="TCOM", TXT="TEXT", TCR="TCOP", TPB="TPUB", TEN="TENC",
           TSS="TSSE", TLA="TLAN", TLE="TLEN", TBP="TBPM", TOA="TOPE", TOT="TOAL", TOL="TOLY",
           TOF="TOFN", TRC="TSRC", TXX="TXXX", COM="COMM", ULT="USLT", WXX="WXXX", WAR="WOAR",
           WAF="WOAF", WAS="WOAS", WCM="WCOM", WCP="WCOP", WPB="WPUB")

failures = []
compared = 0


class Unmerged(ID3):
    """mutagen's reading with each frame as the file holds it. ID3 merges text frames of one
    ID (two TPE1 frames, which writers produce, give one frame with the values of both, each
    distinct value once); the standard view lists each frame and joins them the same way in
    its fields, so the frames are compared one by one and the fields with the merge below."""

    def __init__(self, *args, **kwargs):
        self.each = []
        super().__init__(*args, **kwargs)

    def _add(self, frame, strict):
        if not strict:
            upgraded = copy.deepcopy(frame)._upgrade_frame()
            if upgraded is not None:
                self.each.append(upgraded)
        super()._add(frame, strict)


def check(path, what, ours, theirs):
    global compared
    compared += 1
    if ours != theirs:
        failures.append("%s: %s: ours %r, mutagen %r" % (path, what, ours, theirs))


def values(frame):
    """A frame's values. Where mutagen keeps empty values behind the last one (a second
    terminator "1\0\0", or a byte-order mark alone, at the end of a frame: ['1', ''] in
    version 2.4, and for the mark in every version), the standard view sees a writer's extra
    bytes and no value; a frame of nothing but those is one empty value."""
    text = [str(t) for t in frame.text]
    while len(text) > 1 and text[-1] == "":
        text.pop()
    return text


def frame_text(frame):
    if hasattr(frame, "url"):
        return frame.url
    return "; ".join(values(frame))


def merged(frames):
    """The values of all frames of one ID, as mutagen merges them: the first frame's, then of
    each later one those not yet there."""
    out = []
    for i, frame in enumerate(frames):
        for v in values(frame):
            if i == 0 or v not in out:
                out.append(v)
    return out


def numbers(text):
    def leading(s):
        s = s.lstrip(" ")
        digits = ""
        for c in s:
            if not "0" <= c <= "9":
                break
            digits += c
        return int(digits) if digits and int(digits) < 2**32 else None
    if text is None:
        return None, None
    number = leading(text)
    total = leading(text.split("/", 1)[1]) if "/" in text else None
    return number, total


def compare_id3v2(path, ours):
    try:
        tags = Unmerged(path, load_v1=False, translate=False)
    except ID3NoHeaderError:
        check(path, "id3v2 exists", ours["exists"], False)
        return
    if not ours["exists"]:
        check(path, "id3v2 exists", False, True)
        return
    def getall(fid):
        return [f for f in tags.each if f.FrameID == fid]

    # Frames, ID by ID in file order.
    seen = {}
    for frame in ours["frames"]:
        fid = V22.get(frame["id"], frame["id"]) if ours["version"] == 2 else frame["id"]
        if frame["text"] is None:
            continue
        index = seen.get(fid, 0)
        seen[fid] = index + 1
        theirs = getall(fid)
        if index >= len(theirs):
            failures.append("%s: frame %s #%d not read by mutagen" % (path, fid, index + 1))
            continue
        check(path, "frame %s #%d" % (fid, index + 1), frame["text"], frame_text(theirs[index]))
        if "language" in frame:
            check(path, "frame %s #%d language" % (fid, index + 1), frame["language"], theirs[index].lang)
        if "description" in frame:
            check(path, "frame %s #%d description" % (fid, index + 1), frame["description"], theirs[index].desc)

    def field(fid):
        found = getall(fid)
        if fid == "WXXX":
            return frame_text(found[-1]) if found else ""
        return "; ".join(merged(found))

    def either(fid, fallback):
        return field(fid) or field(fallback)

    def comment():
        """mutagen offers every COMM frame by its description and language and has no one
        comment; players show one. iTunes keeps machine data in COMM frames whose description
        starts with "iTun" ("iTunNORM", "iTunes_CDDB_1": "9D09130B+..."), often after the
        user's comment, so the comment is the first COMM with an empty description, else the
        first whose description does not start with "iTun", else none."""
        found = getall("COMM")
        for frame in found:
            if frame.desc == "":
                return frame_text(frame)
        for frame in found:
            if not frame.desc.startswith("iTun"):
                return frame_text(frame)
        return ""

    def year():
        """The frames mutagen's upgrade to version 2.4 makes the date of, in its order: TDRC,
        else TYER with TDAT ("2004" and "1705" give "2004-05-17"), then TDRL, TDOR, else TORY
        (version 2.2's TYE, TDA and TOR are those). Where the standard view departs: a TYER
        that is no number stays as stored (mutagen drops it), TIME is left out (mutagen adds
        "T12:34:00"), and each text is as stored (mutagen rewrites a time stamp's "T" as a
        blank; the frames above are compared as mutagen gives them)."""
        for fid in ("TDRC", "TYER", "TDRL", "TDOR", "TORY"):
            found = merged(getall(fid))
            if fid == "TYER":
                dates = merged(getall("TDAT"))
                for i, y in enumerate(found):
                    d = dates[i] if i < len(dates) else ""
                    if y.isdigit() and y.isascii() and len(d) == 4 and d.isdigit() and d.isascii():
                        found[i] = "%s-%s-%s" % (y, d[2:], d[:2])
            if "; ".join(found):
                return "; ".join(found)
        return ""

    expected = {
        "title": either("TIT2", "TIT1"), "artist": either("TPE1", "TOPE"),
        "album": either("TALB", "TOAL"), "year": year(),
        "comment": comment(), "composer": field("TCOM"), "encoder": field("TENC"),
        "copyright": field("TCOP"), "language": field("TLAN"), "link": field("WXXX"),
    }
    for field, value in expected.items():
        check(path, "id3v2 " + field, ours[field], value)
    genres = getall("TCON")
    if genres:
        genres = TCON(encoding=3, text=merged(genres)).genres
    if genres and "Unknown" not in genres:
        names = []
        for g in genres:
            g = spelling.get(g, g)
            if g not in names:
                names.append(g)
        check(path, "id3v2 genre", ours["genre"], "; ".join(names))
    for name, fid in (("track", "TRCK"), ("disc", "TPOS")):
        found = merged(getall(fid))
        number, total = numbers(found[0] if found else None)
        check(path, "id3v2 " + name, ours[name], number)
        check(path, "id3v2 " + name + "_total", ours[name + "_total"], total)


def compare_ape(path, ours):
    if ours["exists"] and ours["version"] == 1000:
        return
    try:
        tags = APEv2(path)
    except APENoHeaderError:
        check(path, "ape exists", ours["exists"], False)
        return
    if not ours["exists"]:
        check(path, "ape exists", False, True)
        return
    check(path, "ape item keys", [i["key"] for i in ours["items"]], list(tags.keys()))
    for item in ours["items"]:
        value = tags[item["key"]]
        kind = {0: "text", 1: "binary", 2: "external"}.get(value.kind)
        check(path, "ape %s type" % item["key"], item["type"], kind)
        raw = value.value if isinstance(value.value, bytes) else value.value.encode("utf-8")
        check(path, "ape %s size" % item["key"], item["size"], len(raw))
        if kind == "text":
            check(path, "ape %s text" % item["key"], item["text"], "; ".join(list(value)))
        elif kind == "external":
            check(path, "ape %s text" % item["key"], item["text"], str(value))
        elif item["key"].lower().startswith("cover art (") and b"\0" in value.value:
            check(path, "ape %s name" % item["key"], item["name"], value.value.split(b"\0")[0].decode("utf-8", "replace"))

    def text(key):
        v = tags.get(key)
        return "; ".join(list(v)) if v is not None and v.kind == 0 else ""

    for field in ("title", "artist", "album", "year", "genre", "comment", "composer", "copyright"):
        check(path, "ape " + field, ours[field], text(field.capitalize()))
    for field in ("track", "disc"):
        number, total = numbers(text(field.capitalize()) or None)
        check(path, "ape " + field, ours[field], number)
        check(path, "ape " + field + "_total", ours[field + "_total"], total)


files = []
for folder in folders:
    for root, dirs, names in os.walk(folder):
        dirs.sort()
        files += [os.path.join(root, n) for n in sorted(names)
                  if not n.endswith((".md", ".sh", ".ini", ".py"))]
out = subprocess.run([dump] + files, check=True, capture_output=True, text=True).stdout
for line in out.splitlines():
    record = json.loads(line)
    compare_id3v2(record["path"], record["id3v2"])
    compare_ape(record["path"], record["ape"])

for f in failures:
    print(f)
print("%d files, %d values compared, %d differ" % (len(files), compared, len(failures)))
sys.exit(1 if failures else 0)
