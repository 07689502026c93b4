import os
from typing import Iterable, Iterator, Optional, Union

from .types import Record as Record

__version__: str

Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

def read(path: Path, strict: bool = ..., *, legacy_encoding: Optional[str] = ...) -> Record:
    """The record of one file, as one element of ``tagscope --json path``."""

def scan(
    paths: Iterable[Path],
    workers: Optional[int] = ...,
    *,
    recursive: bool = ...,
    ext: Union[str, Iterable[str], None] = ...,
    legacy_encoding: Optional[str] = ...,
) -> Iterator[Record]:
    """The records of many files in the order of paths, read on a pool of threads."""
