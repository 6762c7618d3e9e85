#!/usr/bin/env python3
"""Serves the web page's folder (build/web/) on 127.0.0.1 only: `make serve`.

Only the files directly in the folder are served, GET and HEAD alone, each
with the headers the page needs: a Content-Security-Policy that covers the
worker too (a worker's script follows the policy of its own response, not
the page's <meta>), Cross-Origin-Opener-Policy and -Embedder-Policy so the
page is cross-origin isolated and its worker sleeps through the waits,
nosniff, and gzip where the client accepts it; every error answer carries
the same headers. At most MOST_CONNECTIONS connections are served at once,
each closed once it has been idle for --idle-seconds or has not sent a
whole request's head within that time, so that connections left open or
fed a byte at a time cannot hold the server's threads. docs/web-hosting.md
gives the same headers for a static host.
"""
import argparse
import email.utils
import gzip
import http.server
import os
import socket
import sys
import threading
import time
import urllib.parse

POLICY = ("default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; "
          "style-src 'self'; worker-src 'self'; connect-src 'self'; "
          "img-src 'self'; base-uri 'none'; form-action 'none'; "
          "frame-ancestors 'none'")

HEADERS = {
    'Content-Security-Policy': POLICY,
    'Cross-Origin-Opener-Policy': 'same-origin',
    'Cross-Origin-Embedder-Policy': 'require-corp',
    'Cross-Origin-Resource-Policy': 'same-origin',
    'X-Content-Type-Options': 'nosniff',
    'Referrer-Policy': 'no-referrer',
    'Cache-Control': 'no-cache',
}

# Connections served at once; one more is closed as soon as it comes.
MOST_CONNECTIONS = 32

TYPES = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.wasm': 'application/wasm',
    '.svg': 'image/svg+xml',
    '.json': 'application/json',
    '.txt': 'text/plain; charset=utf-8',
}


def accepts_gzip(header):
    """Whether an Accept-Encoding header takes gzip (a q of 0 refuses it)."""
    for part in (header or '').split(','):
        name, _, params = part.strip().partition(';')
        if name.strip().lower() not in ('gzip', '*'):
            continue
        q = params.strip()
        if not q.startswith('q='):
            return True
        try:
            return float(q[2:]) > 0
        except ValueError:
            return False
    return False


class PageHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    server_version = 'serve-web'
    sys_version = ''
    root = '.'
    timeout = 10  # seconds a connection may stay idle; set from --idle-seconds

    def file_asked(self):
        """The file of the folder that the path names, or None."""
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        name = 'index.html' if path == '/' else path[1:]
        if (not path.startswith('/') or not name or '/' in name or '\\' in name
                or name.startswith('.') or '\0' in name):
            return None
        file = os.path.join(self.root, name)
        if (not os.path.isfile(file)
                or os.path.dirname(os.path.realpath(file)) != self.root):
            return None
        return file

    def handle_one_request(self):
        # The request line and headers must come whole within the idle
        # time: a client that sends a byte now and then is cut off too.
        self.server.watch(self.connection, self.timeout)
        try:
            super().handle_one_request()
        finally:
            self.server.unwatch(self.connection)

    def parse_request(self):
        ok = super().parse_request()
        if self.server.unwatch(self.connection):
            # Cut off while its headers came: not a request to answer.
            self.close_connection = True
            return False
        return ok

    def do_GET(self):
        self.answer(with_body=True)

    def do_HEAD(self):
        self.answer(with_body=False)

    def answer(self, with_body):
        file = self.file_asked()
        if file is None:
            self.send_bare(404, b'Not found\n', with_body)
            return
        modified = int(os.stat(file).st_mtime)
        since = self.headers.get('If-Modified-Since')
        if since:
            try:
                if int(email.utils.parsedate_to_datetime(since).timestamp()) >= modified:
                    # No body and no length of one: a 304 stands for the
                    # file, whose length the client already has.
                    self.send_response(304)
                    self.send_common()
                    self.send_header('Last-Modified',
                                     email.utils.formatdate(modified, usegmt=True))
                    self.send_header('Vary', 'Accept-Encoding')
                    self.end_headers()
                    return
            except (TypeError, ValueError, OverflowError):
                pass
        with open(file, 'rb') as f:
            body = f.read()
        self.send_response(200)
        self.send_common()
        extension = os.path.splitext(file)[1].lower()
        self.send_header('Content-Type', TYPES.get(extension, 'application/octet-stream'))
        self.send_header('Last-Modified', email.utils.formatdate(modified, usegmt=True))
        self.send_header('Vary', 'Accept-Encoding')
        if accepts_gzip(self.headers.get('Accept-Encoding')):
            body = gzip.compress(body, mtime=0)
            self.send_header('Content-Encoding', 'gzip')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        if with_body:
            self.wfile.write(body)

    def send_common(self):
        for name, value in HEADERS.items():
            self.send_header(name, value)

    def send_error(self, code, message=None, explain=None):
        """The answers the server makes itself (a request it cannot read, a
        method it does not serve), with the same headers as the others."""
        self.close_connection = True
        # A request line it cannot read is answered in HTTP/1.1, with a
        # status and headers, never as HTTP/0.9's bare body.
        if self.request_version == 'HTTP/0.9':
            self.request_version = 'HTTP/1.1'
        reason = message or self.responses.get(code, ('Error',))[0]
        with_body = code >= 200 and code not in (204, 304) and self.command != 'HEAD'
        self.send_bare(code, f'{reason}\n'.encode('utf-8', 'replace'), with_body)

    def send_bare(self, code, body, with_body):
        self.send_response(code)
        self.send_common()
        self.send_header('Content-Type', 'text/plain; charset=utf-8')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        if with_body:
            self.wfile.write(body)


class PageServer(http.server.ThreadingHTTPServer):
    """A thread a connection, at most MOST_CONNECTIONS of them."""
    daemon_threads = True
    request_queue_size = 64

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.slots = threading.BoundedSemaphore(MOST_CONNECTIONS)
        self.deadlines = {}  # connection: the time its request's head is due
        self.cut = set()  # connections shut down for being overdue
        self.deadlines_lock = threading.Lock()
        threading.Thread(target=self.cut_overdue, daemon=True).start()

    def watch(self, connection, seconds):
        with self.deadlines_lock:
            self.deadlines[connection] = time.monotonic() + seconds

    def unwatch(self, connection):
        """Whether the connection was cut off for being overdue."""
        with self.deadlines_lock:
            self.deadlines.pop(connection, None)
            if connection in self.cut:
                self.cut.discard(connection)
                return True
            return False

    def cut_overdue(self):
        """One thread for all the connections: each whose request's head is
        overdue is shut down, which ends its thread's wait."""
        while True:
            time.sleep(0.25)
            now = time.monotonic()
            # Shut down under the lock, so that a connection that has since
            # sent its head, or gone on to its next request, is left alone.
            with self.deadlines_lock:
                overdue = [c for c, due in self.deadlines.items() if due <= now]
                for connection in overdue:
                    del self.deadlines[connection]
                    self.cut.add(connection)
                    try:
                        connection.shutdown(socket.SHUT_RDWR)
                    except OSError:
                        pass

    def process_request(self, request, client_address):
        if not self.slots.acquire(blocking=False):
            self.shutdown_request(request)
            return
        super().process_request(request, client_address)

    def process_request_thread(self, request, client_address):
        try:
            super().process_request_thread(request, client_address)
        finally:
            self.slots.release()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('folder', help='the page as built, build/web/')
    parser.add_argument('--port', type=int, default=8000,
                        help='the port on 127.0.0.1 (0: any free one); 8000 by default')
    parser.add_argument('--idle-seconds', type=float, default=10,
                        help='how long a connection may stay idle; 10 by default')
    args = parser.parse_args()
    root = os.path.realpath(args.folder)
    if not os.path.isfile(os.path.join(root, 'index.html')):
        sys.exit(f'serve-web: no index.html in {args.folder}: build the page first (make web)')
    PageHandler.root = root
    PageHandler.timeout = args.idle_seconds
    try:
        server = PageServer(('127.0.0.1', args.port), PageHandler)
    except OSError as error:
        sys.exit(f'serve-web: cannot listen on 127.0.0.1:{args.port}: {error.strerror}')
    port = server.server_address[1]
    print(f'Serving {args.folder} at http://127.0.0.1:{port}/ (Ctrl-C stops)', flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == '__main__':
    main()
