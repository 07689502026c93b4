import os
from typing import Any, BinaryIO, Dict, Iterable, Iterator, Optional, Union

from .types import Record as Record

__version__: str

Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

Source = Union[Path, bytearray, memoryview, BinaryIO]

def read(
    path: Optional[Source] = ...,
    strict: bool = ...,
    *,
    data: Optional[Union[bytes, bytearray, memoryview]] = ...,
    name: Optional[str] = ...,
    storage_options: Optional[Dict[str, Any]] = ...,
    legacy_encoding: Optional[str] = ...,
) -> Record:
    """The record of one file, as one element of ``tagscope --json path``."""

def scan(
    paths: Iterable[Source],
    workers: Optional[int] = ...,
    *,
    recursive: bool = ...,
    ext: Union[str, Iterable[str], None] = ...,
    legacy_encoding: Optional[str] = ...,
    storage_options: Optional[Dict[str, Any]] = ...,
) -> Iterator[Record]:
    """The records of many files in the order of paths, read on a pool of threads."""
