#!/usr/bin/env python3
"""Serves one generated book file of SIZE bytes on 127.0.0.1, streamed in
chunks so the server never holds it whole. Prints the port, then serves
until stdin closes.

  stream_server.py SIZE
"""
import http.server
import sys
import threading

SIZE = int(sys.argv[1])
CHUNK = bytes(range(256)) * 4096  # 1 MiB


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def do_GET(self):
        if not self.path.startswith('/get/'):
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header('Content-Type', 'application/pdf')
        self.send_header('Content-Length', str(SIZE))
        self.end_headers()
        left = SIZE
        while left > 0:
            piece = CHUNK[:min(left, len(CHUNK))]
            self.wfile.write(piece)
            left -= len(piece)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
print(server.server_address[1], flush=True)
threading.Thread(target=server.serve_forever, daemon=True).start()
sys.stdin.read()
server.shutdown()
