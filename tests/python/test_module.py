"""What the extension tells besides records: the keys of the tag objects, for tables of records."""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import support  # noqa: E402

import tagscope  # noqa: E402
from tagscope import _tagscope  # noqa: E402


def table_tag_rows(outside_only=False):
    """The keys of the readers' table's rows with a Tag other than NoTag, read from its text;
    outside_only: those of tags that stand outside a container (Before or After the stream)."""
    with open(os.path.join(support.SOURCE, "readers", "ReaderTable.h")) as f:
        rows = re.findall(r"^\s*X\((\w+), \"[^\"]*\", [\w:]+, (\w+), (\w+),", f.read(), re.M)
    assert rows, "no rows found in the readers' table"
    return tuple(key for key, _, tag in rows
                 if tag != "NoTag" and not (outside_only and tag == "Inside"))


class TagKeysTest(unittest.TestCase):
    def test_tag_keys_are_the_tables_tag_rows_in_the_records_order(self):
        self.assertEqual(_tagscope.TAG_KEYS, table_tag_rows())
        # A Musepack file has the objects of every tag row outside a container, where the record
        # puts them; a tag inside a container (MP4's) belongs to files of that container only.
        record = tagscope.read(os.path.join(support.SAMPLES, "mpegplus", "sv6-id3v24.mp+"))
        outside = table_tag_rows(outside_only=True)
        self.assertEqual(tuple(k for k in record if k in _tagscope.TAG_KEYS), outside)
        for key in outside:
            self.assertIsInstance(record[key], dict, key)


if __name__ == "__main__":
    support.main()
