#!/usr/bin/env python3
"""A small HTTP(S) server on 127.0.0.1 for the download tests.

Serves the files under --root with single byte ranges (206 and Content-Range), plus paths
that misbehave on purpose:
  /redirect-loop          302 to itself
  /redirect?to=URL        302 to URL
  /stall-once/NAME        the first request for NAME gets the headers with the whole length
                          and half the body, then nothing for 60 s (the connection stays
                          open); later ones get NAME normally, ranges included
  /no-range/NAME          NAME whole with 200, whatever Range asks
  /big                    17 MiB announced by Content-Length, sent as it is read
  /big-unannounced        17 MiB without Content-Length, ended by closing the connection
Missing files give 404. The port is written to --port-file (atomically) once the server
listens; --log gets one line per request: "METHOD PATH RANGE" (RANGE "-" when none).
SIGTERM stops it with exit status 0.
"""

import argparse
import http.server
import os
import re
import signal
import ssl
import sys
import threading
import urllib.parse

BIG_SIZE = 17 * 1024 * 1024
CHUNK = 64 * 1024
STALL_SECONDS = 60

stopping = threading.Event()


class CatalogServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, root, log_path, tls_context):
        super().__init__(("127.0.0.1", 0), Handler)
        self.root = os.path.realpath(root)
        self.log_path = log_path
        self.tls_context = tls_context
        self.lock = threading.Lock()
        self.stalled = set()

    def finish_request(self, request, client_address):
        # The TLS handshake runs in the request's own thread, so a client that fails it (an
        # untrusted certificate) holds up nobody else.
        if self.tls_context is None:
            return super().finish_request(request, client_address)
        try:
            with self.tls_context.wrap_socket(request, server_side=True) as tls:
                super().finish_request(tls, client_address)
        except (ssl.SSLError, OSError):
            pass

    def handle_error(self, request, client_address):
        pass  # clients that hang up early are part of the tests

    def record(self, method, path, range_header):
        if not self.log_path:
            return
        with self.lock, open(self.log_path, "a", encoding="utf-8") as log:
            log.write(f"{method} {path} {range_header or '-'}\n")

    def first_stall(self, name):
        with self.lock:
            if name in self.stalled:
                return False
            self.stalled.add(name)
            return True


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def do_GET(self):
        self.server.record(self.command, self.path, self.headers.get("Range"))
        try:
            self.route()
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            self.close_connection = True

    def route(self):
        url = urllib.parse.urlsplit(self.path)
        path = urllib.parse.unquote(url.path)
        if path == "/redirect-loop":
            return self.redirect("/redirect-loop")
        if path == "/redirect":
            return self.redirect(urllib.parse.parse_qs(url.query).get("to", ["/"])[0])
        if path == "/big":
            return self.send_big(announced=True)
        if path == "/big-unannounced":
            return self.send_big(announced=False)
        if path.startswith("/stall-once/"):
            name = path[len("/stall-once/"):]
            if self.server.first_stall(name):
                return self.send_stall(name)
            return self.send_file(name, ranges=True)
        if path.startswith("/no-range/"):
            return self.send_file(path[len("/no-range/"):], ranges=False)
        return self.send_file(path, ranges=True)

    def redirect(self, location):
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def read_file(self, name):
        file = os.path.realpath(os.path.join(self.server.root, name.lstrip("/")))
        if not file.startswith(self.server.root + os.sep) or not os.path.isfile(file):
            return None
        with open(file, "rb") as content:
            return content.read()

    def send_file(self, name, ranges):
        data = self.read_file(name)
        if data is None:
            return self.send_error(404)
        # One range "bytes=START-" or "bytes=START-END"; any other form is ignored (200).
        match = re.fullmatch(r"bytes=(\d+)-(\d*)", self.headers.get("Range", "").strip())
        if not ranges or match is None:
            return self.send_body(200, data)
        start = int(match.group(1))
        if start >= len(data):
            self.send_response(416)
            self.send_header("Content-Range", f"bytes */{len(data)}")
            self.send_header("Content-Length", "0")
            return self.end_headers()
        end = min(int(match.group(2)), len(data) - 1) if match.group(2) else len(data) - 1
        content_range = f"bytes {start}-{end}/{len(data)}"
        self.send_body(206, data[start:end + 1], {"Content-Range": content_range})

    def send_body(self, status, body, headers=None):
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        for key, value in (headers or {}).items():
            self.send_header(key, value)
        self.end_headers()
        self.wfile.write(body)

    def send_stall(self, name):
        data = self.read_file(name)
        if data is None:
            return self.send_error(404)
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data[: len(data) // 2])
        self.wfile.flush()
        stopping.wait(STALL_SECONDS)
        self.close_connection = True

    def send_big(self, announced):
        self.send_response(200)
        if announced:
            self.send_header("Content-Length", str(BIG_SIZE))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        chunk = bytes(CHUNK)
        for _ in range(BIG_SIZE // CHUNK):
            if stopping.is_set():
                break
            self.wfile.write(chunk)


def tls_context(cert, key):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    return context


def write_port(port_file, port):
    temporary = port_file + ".tmp"
    with open(temporary, "w", encoding="utf-8") as out:
        out.write(f"{port}\n")
    os.replace(temporary, port_file)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, help="folder whose files are served")
    parser.add_argument("--port-file", required=True, help="written with the port once listening")
    parser.add_argument("--log", help="one line per request: method, path, Range or -")
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"), help="serve HTTPS")
    args = parser.parse_args()

    context = tls_context(*args.tls) if args.tls else None
    server = CatalogServer(args.root, args.log, context)
    signal.signal(signal.SIGTERM, lambda *_: stopping.set())
    serving = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True)
    serving.start()
    write_port(args.port_file, server.server_address[1])
    while not stopping.wait(0.05):
        pass
    server.shutdown()
    server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
