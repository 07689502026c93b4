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

from . import _tagscope
from ._tagscope import __version__
from .types import Record

__all__ = ["read", "scan", "Record", "__version__"]


def _documented(function):
    # The extension's docstring, without its first line (the signature Python shows anyway).
    function.__doc__ = getattr(_tagscope, function.__name__).__doc__.split("\n", 2)[2]
    return function


@_documented
def read(path, strict=False, *, legacy_encoding=None):
    return _tagscope.read(path, strict, legacy_encoding=legacy_encoding)


@_documented
def scan(paths, workers=None, *, recursive=False, ext=None, legacy_encoding=None):
    return _tagscope.scan(paths, workers, recursive=recursive, ext=ext,
                          legacy_encoding=legacy_encoding)
