"""A local HTTP server with Range support for the tests, on 127.0.0.1, started and stopped by
the test: it serves the files of a folder and logs every request per path (HEAD included).
Paths under /slow/, /500/, /drop/, /norange/ and /403/ serve the same files with a fault: a
delay, status 500, a connection dropped mid-body, the whole file for any Range, 403. The
client's port of each request is logged too, so that a test sees which shared a connection."""
import collections
import http.server
import os
import re
import socket
import threading
import time
import urllib.parse

FAULTS = ("slow", "500", "drop", "norange", "403")


class RangeServer:
    def __init__(self, root, delay=3.0):
        self.root = root
        self.delay = delay
        self.log = collections.defaultdict(list)  # path -> [(method, Range header)]
        self.ports = collections.defaultdict(list)  # path -> [client port of each request]
        self.open = set()  # the sockets of the connections open now
        self.lock = threading.Lock()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def setup(self):
                super().setup()
                with server.lock:
                    server.open.add(self.connection)

            def finish(self):
                with server.lock:
                    server.open.discard(self.connection)
                super().finish()

            def do_HEAD(self):
                self.serve(False)

            def do_GET(self):
                self.serve(True)

            def serve(self, body):
                path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
                with server.lock:
                    server.log[path].append((self.command, self.headers.get("Range")))
                    server.ports[path].append(self.client_address[1])
                parts = path.lstrip("/").split("/", 1)
                fault = parts[0] if parts[0] in FAULTS and len(parts) > 1 else None
                local = os.path.join(server.root, parts[1] if fault else path.lstrip("/"))
                if fault == "slow":
                    time.sleep(server.delay)
                if fault in ("500", "403"):
                    return self.answer(int(fault), b"", body)
                if not os.path.isfile(local):
                    return self.answer(404, b"", body)
                size = os.path.getsize(local)
                wanted = self.headers.get("Range")
                match = re.fullmatch(r"bytes=(\d*)-(\d*)", wanted or "")
                if fault == "norange" or not match or (not match.group(1) and not match.group(2)):
                    start, end, status = 0, size, 200
                elif not match.group(1):
                    start, end, status = max(0, size - int(match.group(2))), size, 206
                else:
                    start = int(match.group(1))
                    end = min(size, int(match.group(2)) + 1) if match.group(2) else size
                    status = 206
                    if start >= size:
                        self.send_response(416)
                        self.send_header("Content-Range", f"bytes */{size}")
                        self.send_header("Content-Length", "0")
                        self.end_headers()
                        return
                self.send_response(status)
                self.send_header("Content-Length", str(end - start))
                self.send_header("Accept-Ranges", "bytes")
                if status == 206:
                    self.send_header("Content-Range", f"bytes {start}-{end - 1}/{size}")
                self.end_headers()
                if not body:
                    return
                try:
                    with open(local, "rb") as f:
                        f.seek(start)
                        left = end - start
                        if fault == "drop":
                            left //= 2
                        while left > 0:
                            chunk = f.read(min(left, 1 << 16))
                            if not chunk:
                                break
                            self.wfile.write(chunk)
                            left -= len(chunk)
                    if fault == "drop":
                        self.wfile.flush()
                        self.close_connection = True
                except (BrokenPipeError, ConnectionResetError):
                    self.close_connection = True

            def answer(self, status, data, body):
                self.send_response(status)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                if body:
                    self.wfile.write(data)

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}"
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.httpd.shutdown()
        self.httpd.server_close()
        self.thread.join()

    def url_of(self, relative, fault=None):
        quoted = urllib.parse.quote(relative)
        return f"{self.url}/{fault}/{quoted}" if fault else f"{self.url}/{quoted}"

    def drop_connections(self):
        """Closes every open connection, as a server does with idle ones."""
        with self.lock:
            for connection in self.open:
                try:
                    connection.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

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

    def requests(self, relative, fault=None):
        path = f"/{fault}/{relative}" if fault else f"/{relative}"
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
