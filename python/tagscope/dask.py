"""Scans of collections larger than one machine, on Dask.

The same records as :func:`tagscope.scan`, read by Dask's workers: on this machine through a
``distributed.LocalCluster``, or on a cluster through ``distributed.Client("scheduler:8786")``.
The files are local paths that every worker reaches under the same name (shared storage), or
URLs (``https://``, ``s3://``, ``gs://``, any fsspec protocol) that every worker fetches itself
by range requests, with ``storage_options``; every worker needs this package installed.

``read_bag(paths)`` gives a ``dask.bag.Bag`` of the records. ``read_dataframe(paths)`` gives a
``dask.dataframe.DataFrame`` with one row per file and flat, typed columns (``COLUMNS``):

==============================  =========  ===============================================
column                          dtype      from the record
==============================  =========  ===============================================
path, kind                      string     "path", "kind"
read                            boolean    "read"
error                           string     "error" (only when the file could not be read)
stream_format,                  string     "stream" -> the member of that name
stream_container
stream_sample_rate,             Int64      "stream" -> the member of that name
stream_channels,
stream_bits_per_sample,
stream_samples
stream_samples_exact            boolean    "stream" -> "samples_exact"
stream_duration                 Float64    "stream" -> "duration"
stream_bit_rate                 Int64      "stream" -> "bit_rate"
stream_bit_rate_mode            string     "stream" -> "bit_rate_mode"
stream_lossless                 boolean    "stream" -> "lossless"
stream_encoder                  string     "stream" -> "encoder"
stream_encoder_delay,           Int64      "stream" -> the member of that name
stream_encoder_padding
stream_track_gain_db,           Float64    "stream" -> "replay_gain" -> the member
stream_track_peak,
stream_album_gain_db,
stream_album_peak
stream_replay_gain_from         string     "stream" -> "replay_gain_from"
stream_warnings                 string     "stream" -> "warnings", joined by "; "
tags_FIELD                      string     "tags" -> FIELD, for FIELD in title, artist,
                                           album, album_artist, year, genre, comment,
                                           composer, encoder, copyright, language, link
tags_FIELD                      Int64      "tags" -> FIELD, for FIELD in track,
                                           track_total, disc, disc_total
musepack_valid                  boolean    "musepack" -> "valid"
musepack_error                  string     "musepack" -> "error"
musepack_stream_version,        Int64      "musepack" -> the member of that name
musepack_sample_rate,
musepack_channels,
musepack_samples,
musepack_beginning_silence,
musepack_bit_rate,
musepack_max_bands,
musepack_frames_per_packet
musepack_duration,              Float64    "musepack" -> the member of that name
musepack_quality
musepack_profile,               string     "musepack" -> the member of that name
musepack_encoder
musepack_pns, musepack_mid_side boolean    "musepack" -> the member of that name
musepack_gapless,
musepack_seek_table,
musepack_crc_ok
musepack_title_gain_db,         Float64    "musepack" -> "replay_gain" -> the member
musepack_title_peak,
musepack_album_gain_db,
musepack_album_peak
id3v1_FIELD                     string     "id3v1" -> FIELD, for FIELD in title, artist,
                                           album, year, genre, comment
id3v1_track                     Int64      "id3v1" -> "track"
id3v2_FIELD                     string     "id3v2" -> FIELD, for the FIELDs of tags_
id3v2_FIELD                     Int64      "id3v2" -> FIELD, for the FIELDs of tags_
ape_FIELD                       string     "ape" -> FIELD, for the FIELDs of tags_ but
                                           encoder, language, link
ape_FIELD                       Int64      "ape" -> FIELD, for the FIELDs of tags_
==============================  =========  ===============================================

A tag's columns are the fields its standard view can hold: an ID3v1 tag has no composer and
no disc, an APE tag no encoder, language or link. A CD track file fills the ``stream_`` and
``tags_`` columns (its names come from the disc database).

A value that the record does not hold (a file with no ``musepack`` object, a tag without that
field, a stream that stores no such fact, JSON null) is the null of the column's type
(``pandas.NA``): columns are pandas' nullable types, never object or a float with NaN for a
missing integer. Numbers are numbers, never text formatted by a locale.
"""

from __future__ import annotations

import os
from typing import Any, Iterable, Optional, Union

import tagscope

__all__ = ["read_bag", "read_dataframe", "records_to_frame", "COLUMNS"]

_COMMON_TEXTS = ("format", "container")
_COMMON_INTS = ("sample_rate", "channels", "bits_per_sample", "samples")
_COMMON_AFTER = (("samples_exact", "boolean"), ("duration", "Float64"), ("bit_rate", "Int64"),
                 ("bit_rate_mode", "string"), ("lossless", "boolean"), ("encoder", "string"),
                 ("encoder_delay", "Int64"), ("encoder_padding", "Int64"))
_COMMON_GAINS = ("track_gain_db", "track_peak", "album_gain_db", "album_peak")
_STREAM_INTS = ("stream_version", "sample_rate", "channels", "samples", "beginning_silence",
                "bit_rate", "max_bands", "frames_per_packet")
_STREAM_REALS = ("duration", "quality")
_STREAM_TEXTS = ("profile", "encoder")
_STREAM_BOOLS = ("pns", "mid_side", "gapless", "seek_table", "crc_ok")
_GAINS = ("title_gain_db", "title_peak", "album_gain_db", "album_peak")
_TAG_TEXTS = ("title", "artist", "album", "album_artist", "year", "genre", "comment",
              "composer", "encoder", "copyright", "language", "link")
_TAG_INTS = ("track", "track_total", "disc", "disc_total")
# The tag objects and the fields each one's standard view can hold (a column that can never
# hold a value is none). The Lyrics3v2 object holds no fields at natural keys: no columns.
_TAGS = (
    ("id3v1", ("title", "artist", "album", "year", "genre", "comment"), ("track",)),
    ("id3v2", _TAG_TEXTS, _TAG_INTS),
    ("ape", tuple(n for n in _TAG_TEXTS if n not in ("encoder", "language", "link")), _TAG_INTS),
)


def _columns():
    columns = [("path", "string", ("path",)), ("kind", "string", ("kind",)),
               ("read", "boolean", ("read",)), ("error", "string", ("error",))]
    columns += [("stream_" + n, "string", ("stream", n)) for n in _COMMON_TEXTS]
    columns += [("stream_" + n, "Int64", ("stream", n)) for n in _COMMON_INTS]
    columns += [("stream_" + n, t, ("stream", n)) for n, t in _COMMON_AFTER]
    columns += [("stream_" + n, "Float64", ("stream", "replay_gain", n)) for n in _COMMON_GAINS]
    columns += [("stream_replay_gain_from", "string", ("stream", "replay_gain_from")),
                ("stream_warnings", "string", ("stream", "warnings"))]
    columns += [("tags_" + n, "string", ("tags", n)) for n in _TAG_TEXTS]
    columns += [("tags_" + n, "Int64", ("tags", n)) for n in _TAG_INTS]
    columns += [("musepack_valid", "boolean", ("musepack", "valid")),
               ("musepack_error", "string", ("musepack", "error"))]
    columns += [("musepack_" + n, "Int64", ("musepack", n)) for n in _STREAM_INTS]
    columns += [("musepack_" + n, "Float64", ("musepack", n)) for n in _STREAM_REALS]
    columns += [("musepack_" + n, "string", ("musepack", n)) for n in _STREAM_TEXTS]
    columns += [("musepack_" + n, "boolean", ("musepack", n)) for n in _STREAM_BOOLS]
    columns += [("musepack_" + n, "Float64", ("musepack", "replay_gain", n)) for n in _GAINS]
    for tag, texts, ints in _TAGS:
        columns += [(f"{tag}_{n}", "string", (tag, n)) for n in texts]
        columns += [(f"{tag}_{n}", "Int64", (tag, n)) for n in ints]
    return tuple(columns)


#: The data frame's columns in order: (name, pandas dtype, the keys that lead to the value).
COLUMNS = _columns()

PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


def _value(record: dict, keys: tuple) -> Any:
    value: Any = record
    for key in keys:
        if not isinstance(value, dict):
            return None
        value = value.get(key)
    return value


def _joined(warnings: Any) -> Optional[str]:
    """A list of sentences as one text; None for none (or a value that is no list of texts)."""
    if not isinstance(warnings, list) or not warnings:
        return None
    if not all(isinstance(w, str) for w in warnings):
        return None
    return "; ".join(warnings)


def records_to_frame(records: Iterable[dict]):
    """A pandas.DataFrame of records (as tagscope.read gives them), with the columns of COLUMNS."""
    import pandas as pd

    records = list(records)
    data = {}
    for name, dtype, keys in COLUMNS:
        values = [_value(r, keys) for r in records]
        if keys == ("stream", "warnings"):
            values = [_joined(v) for v in values]
        # A value of another JSON type than the column's is a null, not a changed column type.
        if dtype == "string":
            values = [v if isinstance(v, str) else None for v in values]
        elif dtype == "boolean":
            values = [v if isinstance(v, bool) else None for v in values]
        elif dtype == "Int64":
            values = [v if isinstance(v, int) and not isinstance(v, bool) else None for v in values]
        else:
            values = [float(v) if isinstance(v, (int, float)) and not isinstance(v, bool) else None
                      for v in values]
        data[name] = pd.array(values, dtype=dtype)
    return pd.DataFrame(data, index=pd.RangeIndex(len(records)))


def _scan_partition(paths, workers, storage_options=None):
    return list(tagscope.scan(paths, workers=workers, storage_options=storage_options))


def _frame_partition(records):
    return records_to_frame(records)


def read_bag(paths_or_bag, partition_size: int = 1000, workers: Optional[int] = 1,
             storage_options: Optional[dict] = None):
    """A dask.bag.Bag of the records of the files, in the order of the paths.

    paths_or_bag: an iterable of paths (str, bytes or os.PathLike; it is listed here, on the
    client) or a dask.bag.Bag of paths (listed by the workers, for collections whose list of
    names is itself too large for one machine). Each partition of partition_size paths is read
    by tagscope.scan with workers threads on the Dask worker that takes it (1 by default: Dask
    runs partitions in parallel on its own threads, and the scan holds no GIL). URLs among the
    paths are fetched by the workers, with storage_options as tagscope.read takes them.
    """
    import dask.bag as db

    if isinstance(paths_or_bag, db.Bag):
        bag = paths_or_bag
    else:
        if isinstance(paths_or_bag, (str, bytes, os.PathLike)):
            raise TypeError("paths_or_bag must be an iterable of paths or a dask.bag.Bag, not one path")
        paths = list(paths_or_bag)
        if not paths:
            return db.from_sequence([], npartitions=1)
        bag = db.from_sequence(paths, partition_size=partition_size)
    return bag.map_partitions(_scan_partition, workers, storage_options)


def read_dataframe(paths_or_bag, partition_size: int = 1000, workers: Optional[int] = 1,
                   storage_options: Optional[dict] = None):
    """A dask.dataframe.DataFrame with one row per file and the flat, typed columns of COLUMNS.

    The arguments are those of read_bag. Each partition's index counts from 0.
    """
    import dask.dataframe as dd

    frames = read_bag(paths_or_bag, partition_size, workers, storage_options).map_partitions(
        _frame_partition)
    return dd.from_delayed(frames.to_delayed(), meta=records_to_frame([]))
