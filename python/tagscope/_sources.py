"""Files read where they are: bytes in memory, binary file objects, and URLs.

Each becomes a ``_tagscope.Fetched``: the ranges of the file fetched so far (its head and tail
windows first), from which the C++ readers make the record without the GIL. A reader that asks
for bytes outside them notes the range; ``more`` fetches what was noted and the record is made
again, so that nothing is fetched twice and no worker thread ever calls into Python. The ranges
``more`` adds are marked further: a miss right behind the last one gets a range twice as large
(python/Fetched.h), so that a reader walking forward costs a request a doubling.
"""

import collections
import concurrent.futures
import errno
import http.client
import os
import re
import socket
import threading
import urllib.error
import urllib.parse
import urllib.request

from . import _tagscope

#: The head and tail windows fetched of a file read where it is, one request each. They hold
#: what the readers look at in the benchmark corpora and the fixtures (tags up to 60 KiB at the
#: head, the APE tag, Lyrics3v2 and ID3v1 trailer at the tail) and an MP3's search for its first
#: frames behind a small ID3v2 tag (64 KiB and three frames); see bench/README.md.
HEAD_BYTES = 81920
TAIL_BYTES = 16384
#: The most requests made for one file, its windows' included; a file whose readers would make
#: more gets the error "Cannot fetch the file (needs more than 8448 range requests): URL". The
#: readers' widest walk is the MP4 reader's over at most 8,192 fragments, each far behind the
#: one before (a request each); 256 more hold the windows, the moov and every other reader's
#: far reads (an Ogg chain's 32 link reads and 8 end windows, 16 ID3v2 tags, ...).
MOST_REQUESTS = 8192 + 256
#: The most bytes asked of one file (held until its record is made), past which it gets the
#: error "Cannot fetch the file (needs more than 256 MiB): URL": the 8,448 requests' steps of
#: 16 KiB (132 MiB) and the longest run any reader walks through (MPEG audio frames, 64 MiB),
#: with room; a walk through a page's headers that would fetch more is no real file's.
MOST_BYTES = 256 << 20
#: Seconds a request may wait for the connection and for each read of its answer.
TIMEOUT = 20.0
#: Files of a scan whose windows are fetched at once.
BATCH = 32

_URL = re.compile(r"[A-Za-z][A-Za-z0-9+.-]*://")


def is_url(item):
    return isinstance(item, str) and _URL.match(item) is not None


def is_memory(item):
    return isinstance(item, (bytearray, memoryview))


def is_file_object(item):
    return (not isinstance(item, (str, bytes, bytearray, memoryview, os.PathLike))
            and hasattr(item, "read") and hasattr(item, "seek"))


def is_source(item):
    return is_url(item) or is_memory(item) or is_file_object(item)


class FetchError(OSError):
    """A file that could not be fetched; errno tells why (ENOENT, EACCES, EIO, ETIMEDOUT, ...)."""


def _name_of_url(url):
    # The kind is found by the name's extension when the bytes do not tell: the URL without its
    # query and fragment, its path decoded ("%2B" is the "+" of ".mp+").
    parts = urllib.parse.urlsplit(url)
    return urllib.parse.urlunsplit((parts.scheme, parts.netloc, urllib.parse.unquote(parts.path), "", ""))


def _failed(path, name, error):
    fetched = _tagscope.Fetched(name, path, 0, error.strerror, error.errno or errno.EIO)
    return fetched


def _as_fetch_error(exc, url):
    """An exception of a request as a FetchError with the documented message."""
    if isinstance(exc, FetchError):
        return exc
    if isinstance(exc, urllib.error.HTTPError):
        return _http_error(exc.code, exc.reason, url)
    if isinstance(exc, ConnectionRefusedError):
        return FetchError(errno.ECONNREFUSED, f"Cannot fetch the file (connection refused): {url}")
    if isinstance(exc, socket.gaierror):
        return FetchError(errno.EHOSTUNREACH, f"Cannot fetch the file (host not found): {url}")
    if isinstance(exc, (socket.timeout, TimeoutError)) or (
            isinstance(exc, urllib.error.URLError) and isinstance(exc.reason, socket.timeout)):
        return FetchError(errno.ETIMEDOUT, f"Cannot fetch the file (timed out): {url}")
    if isinstance(exc, (http.client.IncompleteRead, ConnectionError, http.client.HTTPException)):
        return FetchError(errno.ECONNRESET, f"Cannot fetch the file (connection lost): {url}")
    if isinstance(exc, urllib.error.URLError):
        reason = exc.reason
        if isinstance(reason, ConnectionRefusedError):
            return FetchError(errno.ECONNREFUSED, f"Cannot fetch the file (connection refused): {url}")
        if isinstance(reason, ConnectionError):
            return FetchError(errno.ECONNRESET, f"Cannot fetch the file (connection lost): {url}")
        return FetchError(getattr(reason, "errno", None) or errno.EIO,
                          f"Cannot fetch the file ({reason}): {url}")
    if isinstance(exc, FileNotFoundError):
        return FetchError(errno.ENOENT, f"Cannot fetch the file (not found): {url}")
    if isinstance(exc, PermissionError):
        return FetchError(errno.EACCES, f"Cannot fetch the file (permission denied): {url}")
    return FetchError(getattr(exc, "errno", None) or errno.EIO, f"Cannot fetch the file ({exc}): {url}")


#: Connections kept open by each thread, the least recently used closed beyond this.
KEPT_CONNECTIONS = 8
_REDIRECTS = (301, 302, 303, 307, 308)
_kept = threading.local()


class _Kept(collections.OrderedDict):
    """A thread's open connections, closed when the thread ends."""

    def __del__(self):
        for connection in self.values():
            connection.close()


def _http_error(code, reason, url):
    number = {401: errno.EACCES, 403: errno.EACCES, 404: errno.ENOENT, 410: errno.ENOENT}.get(
        code, errno.EIO)
    return FetchError(number, f"Cannot fetch the file (HTTP {code} {reason}): {url}")


class _Http:
    """Range requests over http(s), one a window: the size comes with the first answer. Each
    thread keeps its connections open (HTTP/1.1 keep-alive), one for each host it talks to."""

    def __init__(self, url, options):
        self.url = url
        self.headers = {"User-Agent": f"tagscope/{_tagscope.__version__}",
                        **dict(options.get("headers") or {})}
        self.timeout = float(options.get("timeout", TIMEOUT))

    def _connection(self, parts):
        """(connection, request target) for the URL's parts: the thread's open one, or new."""
        host, port = parts.hostname or "", parts.port
        secure = parts.scheme.lower() == "https"
        target = urllib.parse.urlunsplit(("", "", parts.path or "/", parts.query, ""))
        proxy = urllib.request.getproxies().get(parts.scheme.lower())
        if proxy and urllib.request.proxy_bypass(host):
            proxy = None
        key = (secure, host, port, proxy, self.timeout)
        kept = getattr(_kept, "connections", None)
        if kept is None:
            kept = _kept.connections = _Kept()
        connection = kept.pop(key, None)
        if connection is None:
            if proxy:
                via = urllib.parse.urlsplit(proxy if "://" in proxy else "http://" + proxy)
                if secure:
                    connection = http.client.HTTPSConnection(via.hostname, via.port,
                                                             timeout=self.timeout)
                    connection.set_tunnel(host, port)
                else:
                    connection = http.client.HTTPConnection(via.hostname, via.port,
                                                            timeout=self.timeout)
                    target = urllib.parse.urlunsplit(parts._replace(fragment=""))
            else:
                kind = http.client.HTTPSConnection if secure else http.client.HTTPConnection
                connection = kind(host, port, timeout=self.timeout)
        elif proxy and not secure:
            target = urllib.parse.urlunsplit(parts._replace(fragment=""))
        kept[key] = connection
        while len(kept) > KEPT_CONNECTIONS:
            kept.popitem(last=False)[1].close()
        return connection, target, key

    @staticmethod
    def _drop(key, connection):
        connection.close()
        kept = getattr(_kept, "connections", {})
        if kept.get(key) is connection:
            del kept[key]

    def _answer(self, url, headers):
        """(answer, connection, key) of a GET, redirects followed; a connection the server
        closed while idle is opened again once (the request never reached it)."""
        for _ in range(6):
            parts = urllib.parse.urlsplit(url)
            for attempt in (0, 1):
                connection, target, key = self._connection(parts)
                reused = connection.sock is not None
                try:
                    connection.request("GET", target, headers=headers)
                    answer = connection.getresponse()
                except (http.client.RemoteDisconnected, BrokenPipeError, ConnectionResetError):
                    self._drop(key, connection)
                    if reused and attempt == 0:
                        continue
                    raise
                except BaseException:
                    self._drop(key, connection)
                    raise
                break
            location = answer.headers.get("Location")
            if answer.status not in _REDIRECTS or not location:
                return answer, connection, key
            self._drop(key, connection)
            url = urllib.parse.urljoin(url, location)
        raise FetchError(errno.EIO, f"Cannot fetch the file (too many redirects): {self.url}")

    def _get(self, first, last, limit):
        """bytes first-last (first None: the last `last` bytes); (body, total size)."""
        wanted = f"bytes=-{last}" if first is None else f"bytes={first}-{last}"
        answer, connection, key = self._answer(self.url, {**self.headers, "Range": wanted})
        try:
            return self._body(answer, first, last, limit)
        finally:
            # Only an answer read to its end leaves the connection fit for the next request.
            if not answer.isclosed() or answer.will_close:
                self._drop(key, connection)

    def _body(self, answer, first, last, limit):
        if answer.status == 416:  # nothing in range: an empty file
            match = re.match(r"bytes \*/(\d+)", answer.headers.get("Content-Range", ""))
            return b"", int(match.group(1)) if match else 0
        if answer.status == 206:
            match = re.match(r"bytes (\d+)-(\d+)/(\d+|\*)", answer.headers.get("Content-Range", ""))
            if not match:
                raise FetchError(errno.EIO, f"Cannot fetch the file (no Content-Range): {self.url}")
            body = answer.read(limit + 1)
            if len(body) > limit:
                raise FetchError(errno.EIO, f"Cannot fetch the file (more bytes than asked): {self.url}")
            total = int(match.group(3)) if match.group(3) != "*" else None
            start = int(match.group(1))
            if first is None and total is not None and start != max(0, total - last):
                raise FetchError(errno.EIO, f"Cannot fetch the file (another range): {self.url}")
            return body, total
        if answer.status != 200:
            raise _http_error(answer.status, answer.reason, self.url)
        # The whole file for a range: only a head is of use, cut off after the window.
        length = answer.headers.get("Content-Length")
        if first == 0 and length is not None and int(length) <= limit:
            body = answer.read(limit + 1)
            return body, len(body)
        raise FetchError(errno.EIO, f"Cannot fetch the file (the server ignores ranges): {self.url}")

    def windows(self, head, tail):
        """(size, [(position, bytes)]): the head window, and the tail one if the file is larger."""
        body, total = self._get(0, head - 1, head)
        if total is None:
            raise FetchError(errno.EIO, f"Cannot fetch the file (no size): {self.url}")
        if len(body) < min(head, total):
            raise FetchError(errno.ECONNRESET, f"Cannot fetch the file (connection lost): {self.url}")
        pieces = [(0, body)]
        if total > head:
            count = min(tail, total - head)
            end, _ = self._get(None, count, count)
            if len(end) != count:
                raise FetchError(errno.ECONNRESET, f"Cannot fetch the file (connection lost): {self.url}")
            pieces.append((total - count, end))
        return total, pieces

    def range(self, position, count):
        body, _ = self._get(position, position + count - 1, count)
        if len(body) != count:
            raise FetchError(errno.ECONNRESET, f"Cannot fetch the file (connection lost): {self.url}")
        return body


class _Fsspec:
    """Any other protocol that fsspec knows (s3://, gs://, memory://, ...)."""

    def __init__(self, url, options):
        try:
            import fsspec
        except ImportError:
            raise FetchError(errno.EPROTONOSUPPORT,
                             f"Cannot fetch the file (fsspec is not installed): {url}") from None
        try:
            self.fs, self.path = fsspec.core.url_to_fs(url, **options)
        except (ImportError, ValueError) as e:
            raise FetchError(errno.EPROTONOSUPPORT, f"Cannot fetch the file ({e}): {url}") from None
        self.url = url

    def windows(self, head, tail):
        size = self.fs.size(self.path)
        if size is None:
            raise FetchError(errno.EIO, f"Cannot fetch the file (no size): {self.url}")
        pieces = [(0, self.range(0, min(head, size)))]
        if size > head:
            count = min(tail, size - head)
            pieces.append((size - count, self.range(size - count, count)))
        return size, pieces

    def range(self, position, count):
        if count <= 0:
            return b""
        body = self.fs.cat_file(self.path, start=position, end=position + count)
        if len(body) != count:
            raise FetchError(errno.EIO, f"Cannot fetch the file (a short answer): {self.url}")
        return body


class _FileObject:
    """A binary file object with seek and read, read on the caller's thread."""

    def __init__(self, stream):
        self.stream = stream

    def _read(self, position, count):
        self.stream.seek(position)
        parts, got = [], 0
        while got < count:
            part = self.stream.read(count - got)
            if not part:
                break
            if not isinstance(part, (bytes, bytearray, memoryview)):
                raise TypeError("the file object's read() must give bytes (open it in binary mode)")
            parts.append(bytes(part))
            got += len(part)
        return b"".join(parts)

    def windows(self, head, tail):
        size = self.stream.seek(0, os.SEEK_END)
        if size is None:
            size = self.stream.tell()
        pieces = [(0, self._read(0, min(head, size)))]
        if size > head:
            count = min(tail, size - head)
            pieces.append((size - count, self._read(size - count, count)))
        return size, pieces

    def range(self, position, count):
        return self._read(position, count)


def _opener(item, options):
    if is_file_object(item):
        return _FileObject(item)
    if urllib.parse.urlsplit(item).scheme.lower() in ("http", "https") and not options.get("fsspec"):
        return _Http(item, options)
    return _Fsspec(item, {k: v for k, v in options.items() if k != "fsspec"})


def _attach(fetched, opener, url, pieces):
    """fetched.more(missed): fetches each range, a request each; the file fails at the first
    that fails, and at the first past MOST_REQUESTS or MOST_BYTES (the windows counted)."""
    made = [len(pieces), sum(len(data) for _, data in pieces)]

    def more(missed):
        try:
            for position, count in missed:
                if made[0] >= MOST_REQUESTS:
                    raise FetchError(errno.EFBIG, f"Cannot fetch the file (needs more than "
                                                  f"{MOST_REQUESTS} range requests): {url}")
                if made[1] + count > MOST_BYTES:
                    raise FetchError(errno.EFBIG, f"Cannot fetch the file (needs more than "
                                                  f"{MOST_BYTES / (1 << 20):g} MiB): {url}")
                made[0] += 1
                made[1] += count
                fetched.add(position, opener.range(position, count), further=True)
        except Exception as e:  # noqa: BLE001 -- every failure is the file's error record
            failure = _as_fetch_error(e, url)
            fetched.fail(failure.strerror, failure.errno)
    fetched.more = more
    return fetched


def _file_object_name(stream):
    name = getattr(stream, "name", None)
    return os.fsdecode(name) if isinstance(name, (str, bytes)) else None


def prepare(item, name=None, storage_options=None):
    """The Fetched of a URL, a file object or memory: its windows fetched, or its error."""
    options = dict(storage_options or {})
    if is_memory(item):
        data = memoryview(item).cast("B") if isinstance(item, memoryview) else item
        fetched = _tagscope.Fetched(name, name, len(data))
        fetched.add(0, data)
        fetched.more = lambda missed: None
        return fetched
    if is_file_object(item):
        path = name if name is not None else _file_object_name(item)
        where = path if path is not None else "the file object"
    else:
        path, where = item, item
        name = name if name is not None else _name_of_url(item)
    kind_name = name if name is not None else path
    try:
        opener = _opener(item, options)
        size, pieces = opener.windows(HEAD_BYTES, TAIL_BYTES)
    except Exception as e:  # noqa: BLE001 -- every failure is the file's error record
        if isinstance(e, TypeError) and is_file_object(item):
            raise
        return _failed(path, kind_name, _as_fetch_error(e, where))
    fetched = _tagscope.Fetched(kind_name, path, size)
    for position, data in pieces:
        fetched.add(position, data)
    return _attach(fetched, opener, where, pieces)


def record_of(fetched, legacy_encoding=None):
    """The final record of a Fetched, as a scan makes it: its missed ranges fetched round by
    round, made at most MOST_ROUNDS times so; where the readers still miss, once more with each
    miss fetched where they meet it (the GIL let go but for that fetch)."""
    record, missed = _tagscope.inspect_fetched(fetched, legacy_encoding)
    for _ in range(_tagscope.MOST_ROUNDS - 1):
        if not missed:
            return record
        fetched.more(missed)
        record, missed = _tagscope.inspect_fetched(fetched, legacy_encoding)
    return _tagscope.inspect_on_demand(fetched, legacy_encoding) if missed else record


def prepared(items, storage_options=None, threads=16):
    """The items of a scan with each URL, file object and memory as a Fetched. A path is passed
    on as it comes, without taking the next item; a URL takes the URLs that follow it, up to
    BATCH, whose windows are then fetched at once. An error of the iterable comes at its place."""
    pool = None
    iterator = iter(items)
    try:
        for item in iterator:
            if not is_url(item):
                yield prepare(item, None, storage_options) if is_source(item) else item
                continue
            batch, after, failure = [item], None, None
            try:
                for more in iterator:
                    if not is_url(more):
                        after = [more]
                        break
                    batch.append(more)
                    if len(batch) >= BATCH:
                        break
            except Exception as e:  # noqa: BLE001 -- raised after the URLs before it
                failure = e
            if len(batch) > 1:
                if pool is None:
                    pool = concurrent.futures.ThreadPoolExecutor(max_workers=threads)
                yield from pool.map(lambda url: prepare(url, None, storage_options), batch)
            else:
                yield prepare(batch[0], None, storage_options)
            if failure is not None:
                raise failure
            for more in after or ():
                yield prepare(more, None, storage_options) if is_source(more) else more
    finally:
        if pool is not None:
            pool.shutdown(wait=True)
