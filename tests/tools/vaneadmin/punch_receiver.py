#!/usr/bin/env python3
"""A payroll system's punch receiver for the push tests.

Answers the requests in turn as --script says (then 200 for the rest):
  200    store every punch of the batch, answer 200
  500    answer 500
  slow   answer nothing for 3 s (longer than the test's time-out), then close
  drop   read half of the body, then close the connection
  half   store the first half of the punches, then close without an answer
  stall  store every punch, begin a 200 answer and never finish it
Every stored punch is one JSON line in --store: {"request": N, "punch": {...}}.
With --token, a request without "Authorization: Bearer TOKEN" gets 401.
With --cert and --key it speaks HTTPS; --port picks the port (default: any free one). Prints "PORT n" once it listens.
"""
import argparse
import http.server
import json
import ssl
import sys
import threading
import time

parser = argparse.ArgumentParser()
parser.add_argument("--store", required=True)
parser.add_argument("--script", default="")
parser.add_argument("--token")
parser.add_argument("--cert")
parser.add_argument("--key")
parser.add_argument("--port", type=int, default=0)
args = parser.parse_args()

script = [s for s in args.script.split(",") if s]
lock = threading.Lock()
counter = [0]


def store(request, punches):
    with lock, open(args.store, "a", encoding="utf-8") as out:
        for punch in punches:
            out.write(json.dumps({"request": request, "punch": punch}, sort_keys=True) + "\n")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *unused):
        pass

    def answer(self, status, text):
        body = text.encode()
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        with lock:
            counter[0] += 1
            request = counter[0]
        what = script[request - 1] if request <= len(script) else "200"
        length = int(self.headers.get("Content-Length", "0"))
        if what == "drop":
            self.rfile.read(length // 2)
            self.close_connection = True
            return
        body = self.rfile.read(length)
        if args.token and self.headers.get("Authorization") != "Bearer " + args.token:
            self.answer(401, "token expired or unknown\x1b[31m")
            return
        if what == "slow":
            time.sleep(3)
            self.close_connection = True
            return
        if what == "500":
            self.answer(500, "database busy")
            return
        punches = json.loads(body)["punches"]
        if what == "half":
            store(request, punches[: len(punches) // 2])
            self.close_connection = True
            return
        store(request, punches)
        if what == "stall":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"{")
            self.wfile.flush()
            time.sleep(600)
            return
        self.answer(200, json.dumps({"accepted": len(punches)}))


server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
server.daemon_threads = True
if args.cert:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
print("PORT", server.server_address[1], flush=True)
server.serve_forever()
