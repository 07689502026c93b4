import os
from typing import Any, Iterable, Iterator, Optional, Union

__version__: str

Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
Record = dict[str, Any]

def read(path: Path, strict: bool = ..., *, legacy_encoding: Optional[str] = ...) -> Record:
    """The record of one file, as one element of ``tagscope --json path``."""

def scan(
    paths: Iterable[Path], workers: Optional[int] = ..., *, legacy_encoding: Optional[str] = ...
) -> Iterator[Record]:
    """The records of many files in the order of paths, read on a pool of threads."""
