"""What the FLAC and Ogg comparisons with mutagen share: the tally of compared values and how
a Vorbis comment's standard fields are taken from mutagen's lists of values."""
import os
import sys


class Tally:
    def __init__(self, theirs="mutagen"):
        self.theirs = theirs
        self.compared = 0
        self.failures = []

    def check(self, path, what, ours, theirs):
        self.compared += 1
        if ours != theirs:
            self.failures.append("%s: %s: ours %r, %s %r"
                                 % (os.path.basename(path), what, ours, self.theirs, theirs))

    def finish(self):
        for f in self.failures:
            print(f)
        print("%d values compared, %d differ" % (self.compared, len(self.failures)))
        sys.exit(1 if self.failures else 0)


def number(text):
    """The digits a text starts with, as a number, or None."""
    digits = ""
    for c in text.strip():
        if not c.isdigit():
            break
        digits += c
    return int(digits) if digits else None


def first_of(tags):
    """The values of the first of the keys a comment holds, joined by "; ", or None."""
    return lambda *keys: next(("; ".join(tags[k]) for k in keys if k in tags), None)


def split_number(tags, key):
    """KEYNUMBER split at "/": the number before and the one after (None where absent)."""
    text = tags[key + "number"][0] if key + "number" in tags else None
    parts = text.split("/", 1) if text is not None else []
    return (number(parts[0]) if parts else None,
            number(parts[1]) if len(parts) == 2 else None)
