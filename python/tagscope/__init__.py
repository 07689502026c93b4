"""What the tagscope readers find in audio files, as Python dicts.

CD track files (.cda), Musepack streams and ID3v1, ID3v2 and APE tags are read by the same C++
readers as the ``tagscope`` command, and each file gives the record that ``tagscope --json``
writes for it, as a dict:

>>> import tagscope
>>> record = tagscope.read("track.mpc")
>>> record["path"], record["read"]
('track.mpc', True)

``read(path)`` reads one file; ``scan(paths)`` reads many on a pool of threads and yields their
records in order (``scan(["music"], recursive=True, ext="mpc")`` walks a folder as ``tagscope
-r --ext mpc`` does). A file that cannot be read gives a record with ``"read": False`` and its
``"error"`` message, so one bad file does not stop a scan; ``read(path, strict=True)`` raises
OSError instead. Paths are str, bytes or os.PathLike; names that are not UTF-8 come back in the
records as os.fsdecode gives them (surrogateescape).

``tagscope.types`` has the record's shape as TypedDicts (``Record``, ``Stream``, ...) for
editors and type checkers.

``tagscope.dask`` runs the same scan on a Dask cluster (``read_bag``, ``read_dataframe``).
"""

import errno as _errno

from . import _sources, _tagscope
from ._tagscope import __version__
from .types import Record

__all__ = ["read", "scan", "Record", "__version__"]


_SOURCES_DOC = """
Besides paths, a file is read where it is:

- memory: a bytearray or memoryview as path, or any bytes-like object as data= (bytes given as
  path stay a path); not copied, so it must not change meanwhile;
- a binary file object with seek() and read() (io.BytesIO, open(..., "rb"), an opened fsspec
  file), read on the calling thread;
- a URL: a str that starts with SCHEME:// . http:// and https:// are read by range requests of
  their own, each thread keeping its connection open (storage_options: "headers", a dict;
  "timeout", seconds for the connection and each read, 20 by default; "fsspec": True to go
  through fsspec's HTTP file system, which costs a HEAD request more); any other protocol
  (s3://, gs://, memory://, file://, ...) through fsspec, with storage_options passed to it
  (s3fs, gcsfs: the user's to install).

The head and the tail window of such a file (80 KiB and 16 KiB: they hold every tag at the
head, pictures aside, and every tag at the tail of the samples and benchmark files) are
fetched in one request each, and a further range (80 KiB at least) only where a reader looks
outside them, twice the last one (up to 8 MiB) where a reader walks on right behind it (the
pages of a picture in an Ogg comment); the readers then run in C++ without the GIL, and the
record is made again with what they missed, at most 16 times. A file whose readers step
farther (MP4 atoms or fragments far apart, a chained Ogg file's bisection) has it made once
more, each range fetched where a reader reads outside the bytes fetched (16 KiB at least), the
GIL taken only for that fetch: its record is the path's. A file costs at most 8448 requests
(the MP4 reader's 8192 fragments and room for every other reader's far reads) and 256 MiB
asked. name= gives memory or a file object the file name that a kind known by its name alone
needs (Musepack SV4 to SV6). The record's "path" is the URL, the name given, the file object's
name, or None.

A file that cannot be fetched gives its record with "read": False and the error "Cannot fetch
the file (WHY): URL", WHY one of "HTTP 404 Not Found" (any status), "timed out", "connection
lost", "connection refused", "host not found", "the server ignores ranges", "needs more than
8448 range requests", "needs more than 256 MiB"; with strict=True it raises OSError:
FileNotFoundError for 404 and 410, PermissionError for 401 and 403, TimeoutError for a timeout,
ConnectionResetError for a dropped connection, ConnectionRefusedError, OSError (EIO) for
another status or a server that ignores Range (whose answer is cut off after the head window,
never read whole), OSError (EFBIG) past the caps. docs/tagscope.md lists them all.
"""


def _read_source(item, strict, name, storage_options, legacy_encoding):
    fetched = _sources.prepare(item, name, storage_options)
    record = _sources.record_of(fetched, legacy_encoding)
    if strict and not record["read"]:
        number = fetched.errno if getattr(fetched, "errno", 0) else _errno.ENODATA
        raise OSError(number, record.get("error") or "Cannot read the file", record["path"])
    return record


def read(path=None, strict=False, *, data=None, name=None, storage_options=None,
         legacy_encoding=None):
    if data is not None:
        if path is not None:
            raise TypeError("read() takes a path or data=, not both")
        return _read_source(memoryview(data).cast("B"), strict, name, storage_options,
                            legacy_encoding)
    if _sources.is_source(path):
        return _read_source(path, strict, name, storage_options, legacy_encoding)
    if name is not None:
        raise TypeError("name= is for data=, memory and file objects; a path or a URL names itself")
    return _tagscope.read(path, strict, legacy_encoding=legacy_encoding)


def scan(paths, workers=None, *, recursive=False, ext=None, legacy_encoding=None,
         storage_options=None):
    # iter() here: an argument that is no iterable is a TypeError at once, as before.
    return _tagscope.scan(_sources.prepared(iter(paths), storage_options), workers,
                          recursive=recursive, ext=ext, legacy_encoding=legacy_encoding)


# The extension's docstrings, without their first line (the signature Python shows anyway).
read.__doc__ = _tagscope.read.__doc__.split("\n", 2)[2] + _SOURCES_DOC
scan.__doc__ = _tagscope.scan.__doc__.split("\n", 2)[2] + """
paths may also hold URLs, file objects and memory, as read() takes them; the windows of the
URLs are fetched a batch of 32 at a time, concurrently; storage_options is read()'s.
"""
