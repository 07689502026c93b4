"""A local HTTP server with Range support for the tests: aiohttp's, on 127.0.0.1 in a thread of its
own, started and stopped by the test. Files are answered by aiohttp's static file response, so
that the module's range client meets a real server's ranges, suffix ranges, 416 and keep-alive.
Every request is logged per path (HEAD included) with the client's port, so that a test sees
which requests shared a connection. Paths under /slow/, /500/, /drop/, /norange/ and /403/ serve
the same files with a fault: a delay, status 500, a connection dropped mid-body, the whole file
for any Range (the Range header dropped before aiohttp sees it), 403; /FAULT/fromN/ the same
from the Nth request of that URL on (the ones before answered as usual: a fault met in a
further range). A missing file is a 404.
Needs aiohttp (python3-aiohttp): importing this module raises ImportError without it."""
import asyncio
import collections
import os
import re
import socket
import threading
import urllib.parse

from aiohttp import web

FAULTS = ("slow", "500", "drop", "norange", "403")


class WholeFile(web.FileResponse):
    """The file for the request as if it had no Range header."""

    async def prepare(self, request):
        headers = request.headers.copy()
        headers.popall("Range", None)
        return await super().prepare(request.clone(headers=headers))


class RangeServer:
    def __init__(self, root, delay=3.0):
        self.root = root
        self.delay = delay
        self.log = collections.defaultdict(list)  # path -> [(method, Range header)]
        self.ports = collections.defaultdict(list)  # path -> [client port of each request]
        self.open = set()  # the transports of the connections that made a request
        self.lock = threading.Lock()
        # Bound here, so that the URL is known before the server runs.
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.socket.bind(("127.0.0.1", 0))
        self.url = f"http://127.0.0.1:{self.socket.getsockname()[1]}"
        self.loop = asyncio.new_event_loop()
        self.thread = threading.Thread(target=self.loop.run_forever, daemon=True)
        self.runner = None

    async def serve(self, request):
        path = request.path  # decoded: "%2B" is the "+" of ".mp+"
        with self.lock:
            self.log[path].append((request.method, request.headers.get("Range")))
            self.ports[path].append(request.transport.get_extra_info("peername")[1])
            self.open.add(request.transport)
            number = len(self.log[path])
        parts = path.lstrip("/").split("/", 1)
        fault = parts[0] if parts[0] in FAULTS and len(parts) > 1 else None
        local = os.path.join(self.root, parts[1] if fault else path.lstrip("/"))
        late = re.fullmatch(r"from(\d+)/(.+)", parts[1]) if fault else None
        if late:
            local = os.path.join(self.root, late.group(2))
            if number < int(late.group(1)):
                fault = None
        if fault == "slow":
            await asyncio.sleep(self.delay)
        if fault in ("500", "403"):
            return web.Response(status=int(fault))
        if not os.path.isfile(local):
            return web.Response(status=404)
        if fault == "norange":
            return WholeFile(local)
        if fault == "drop" and request.method == "GET":
            return await self.drop(request, local)
        return web.FileResponse(local)

    async def drop(self, request, local):
        """The asked range's headers and half its body, then the connection closed."""
        size = os.path.getsize(local)
        asked = request.http_range
        if asked.start is None:
            start, end = 0, size
        elif asked.start < 0:
            start, end = max(0, size + asked.start), size
        else:
            start, end = asked.start, min(size, asked.stop if asked.stop is not None else size)
        answer = web.StreamResponse(status=206, headers={
            "Content-Range": f"bytes {start}-{end - 1}/{size}", "Accept-Ranges": "bytes"})
        answer.content_length = end - start
        await answer.prepare(request)
        with open(local, "rb") as f:
            f.seek(start)
            await answer.write(f.read((end - start) // 2))
        request.transport.close()
        return answer  # its end cannot be written: aiohttp takes that as the client gone

    async def start(self):
        app = web.Application()
        app.router.add_route("*", "/{path:.*}", self.serve)
        self.runner = web.AppRunner(app, access_log=None, handle_signals=False)
        await self.runner.setup()
        await web.SockSite(self.runner, self.socket, shutdown_timeout=0.5).start()

    def run(self, coroutine):
        return asyncio.run_coroutine_threadsafe(coroutine, self.loop).result()

    def __enter__(self):
        self.thread.start()
        self.run(self.start())
        return self

    async def stop(self):
        await self.runner.cleanup()
        # Requests still waiting (a slow one the client gave up on) end with the server.
        waiting = [t for t in asyncio.all_tasks() if t is not asyncio.current_task()]
        for task in waiting:
            task.cancel()
        await asyncio.gather(*waiting, return_exceptions=True)

    def __exit__(self, *exc):
        self.run(self.stop())
        self.loop.call_soon_threadsafe(self.loop.stop)
        self.thread.join()
        self.loop.close()
        self.socket.close()

    def url_of(self, relative, fault=None, start=None):
        """The URL of a file under root, with a fault from its start-th request on (all)."""
        quoted = urllib.parse.quote(relative)
        if fault and start:
            return f"{self.url}/{fault}/from{start}/{quoted}"
        return f"{self.url}/{fault}/{quoted}" if fault else f"{self.url}/{quoted}"

    def drop_connections(self):
        """Closes every open connection, as a server does with idle ones."""
        async def close():
            with self.lock:
                transports, self.open = self.open, set()
            for transport in transports:
                transport.close()
        self.run(close())

    def mark(self):
        """How many requests each path has had so far, for since()."""
        with self.lock:
            return {path: len(log) for path, log in self.log.items()}

    def since(self, mark, relative):
        """(requests, client ports) of a file after the mark."""
        path = f"/{relative}"
        with self.lock:
            start = mark.get(path, 0)
            return list(self.log.get(path, []))[start:], list(self.ports.get(path, []))[start:]

    def requests(self, relative, fault=None, start=None):
        path = urllib.parse.urlsplit(self.url_of(relative, fault, start)).path
        path = urllib.parse.unquote(path)
        with self.lock:
            return list(self.log.get(path, []))


def requested_bytes(log):
    """The bytes the requests of a log asked for (a HEAD asks none)."""
    total = 0
    for method, wanted in log:
        match = re.fullmatch(r"bytes=(\d*)-(\d*)", wanted or "")
        if method == "GET" and match:
            first, last = match.groups()
            total += int(last) if not first else int(last) - int(first) + 1
    return total


def measure(root, groups, options=None):
    """{group: (files, [requests a file], [bytes asked a file])}: the files under each folder
    of root (relative, walked) read by URL in one scan each."""
    import tagscope
    figures = {}
    with RangeServer(root) as server:
        for group in groups:
            relative = []
            for folder, subfolders, names in os.walk(os.path.join(root, group), followlinks=True):
                subfolders.sort()
                relative += [os.path.relpath(os.path.join(folder, n), root) for n in sorted(names)]
            mark = server.mark()
            for record in tagscope.scan([server.url_of(r) for r in relative],
                                        storage_options=options):
                if "Cannot fetch" in (record.get("error") or ""):
                    raise OSError(record["error"])
            logs = [server.since(mark, r)[0] for r in relative]
            figures[group] = (len(relative), [len(log) for log in logs],
                              [requested_bytes(log) for log in logs])
    return figures


if __name__ == "__main__":
    # python3 range_server.py ROOT FOLDER... [--fsspec]: requests and bytes asked a file by URL
    # (PYTHONPATH: the built package, build/python/package).
    import statistics
    import sys
    arguments = [a for a in sys.argv[1:] if a != "--fsspec"]
    options = {"fsspec": True} if "--fsspec" in sys.argv else None
    print("| files | count | requests: median / 95th pct / most | bytes asked: median / most |")
    print("|---|---|---|---|")
    for group, (count, requests, sizes) in measure(arguments[0], arguments[1:], options).items():
        ordered = sorted(requests)
        p95 = ordered[int(0.95 * (len(ordered) - 1))] if ordered else 0
        print(f"| {group} | {count} | {statistics.median(requests):g} / {p95} / {max(requests)} "
              f"| {statistics.median(sizes):,.0f} / {max(sizes):,} |")
