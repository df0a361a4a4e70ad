#!/usr/bin/env python3
"""A web server for the network tests, on Python's http.server: it answers the HTTP client's requests the
way ordinary servers do, reads them with Python's own parsers (an independent check of the bytes the
client writes) and plays the web file synchronisation server.

Prints "ready <port>", the port it listens on (127.0.0.1), as its first line once it accepts connections, then
serves until it is terminated.
Descriptions it answers with are lines of tab-separated fields; bytes are written in hexadecimal.
"""
import email.parser
import email.policy
import socket
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

# The synchronisation server's state: the server copy of each file and what the last upload held.
SYNC = {
    "files": {},         # filename -> {"time": int, "data": bytes}
    "info_reply": None,  # when set, the info request is answered with this text
    "up_reply": None,    # when set, the upload is answered with this text
    "down_status": 200,
    "uploads": [],       # fields of each upload
    "requests": [],      # (method, path) of each sync request
}
LOCK = threading.Lock()
# The server's word on what it has done, for a test to wait for (GET /counts?name=<name> answers the number):
# "slow", answers to /slow written (or tried, to a client that had gone); "silent", requests to /silent taken.
COUNTS = {"slow": 0, "silent": 0}


def count(name):
    with LOCK:
        COUNTS[name] += 1


def parse_multipart(content_type, body):
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
        b"Content-Type: " + content_type.encode("latin-1") + b"\r\n\r\n" + body)
    fields = []
    for part in message.iter_parts():
        fields.append({
            "name": part.get_param("name", header="content-disposition"),
            "filename": part.get_filename(),
            "content_type": part.get_content_type(),
            "data": (part.get_payload(decode=True) or b"").hex(),
        })
    return fields


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def reply(self, status, body, headers=None, length=True):
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.send_response(status)
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        if length:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def read_body(self):
        length = int(self.headers.get("Content-Length", "0"))
        return self.rfile.read(length) if length > 0 else b""

    def describe(self, body):
        lines = ["method\t" + self.command, "path\t" + self.path]
        lines += ["header\t%s\t%s" % (name, value) for name, value in self.headers.items()]
        lines += ["body\t" + body.hex(), "client_port\t%d" % self.client_address[1]]
        return "\n".join(lines) + "\n"

    def do_GET(self):
        self.route(b"")

    def do_POST(self):
        self.route(self.read_body())

    def route(self, body):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        path = url.path
        if path == "/hello":
            self.reply(200, "hello world", {"Content-Type": "text/plain"})
        elif path == "/echo":
            self.reply(200, self.describe(body), {"Content-Type": "text/plain"})
        elif path == "/multipart":
            fields = parse_multipart(self.headers.get("Content-Type", ""), body)
            self.reply(200, describe_fields("field", fields), {"Content-Type": "text/plain"})
        elif path == "/chunked":
            # Chunks of the sizes given, each filled with its own letter; or count chunks of one size.
            if "count" in query:
                sizes = [int(query.get("size", ["1024"])[0])] * int(query["count"][0])
            else:
                sizes = [int(s) for s in query.get("sizes", ["5,3"])[0].split(",")]
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for index, size in enumerate(sizes):
                letter = bytes([ord("a") + index % 26])
                self.wfile.write(b"%x\r\n" % size + letter * size + b"\r\n")
                self.wfile.flush()
            self.wfile.write(b"0\r\n\r\n")
            self.wfile.flush()
        elif path == "/redirect":
            code = int(query.get("code", ["302"])[0])
            self.reply(code, "moved", {"Location": query["to"][0]})
        elif path.startswith("/chain/"):
            left = int(path[len("/chain/"):])
            if left == 0:
                self.reply(200, "arrived")
            else:
                self.reply(302, "", {"Location": "/chain/%d" % (left - 1)})
        elif path.startswith("/rel/"):
            # A relative Location: resolved against this path's directory.
            self.reply(301, "", {"Location": "../hello"})
        elif path == "/truncated":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"x" * 50)
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
        elif path == "/slow":
            time.sleep(int(query.get("ms", ["150"])[0]) / 1000.0)
            try:
                self.reply(200, "late")
            finally:
                count("slow")
        elif path == "/counts":
            with LOCK:
                number = COUNTS.get(query.get("name", [""])[0], 0)
            self.reply(200, str(number))
        elif path == "/silent":
            # Takes the request and answers nothing, until the client gives up (or the time given passes).
            count("silent")
            self.close_connection = True
            self.connection.settimeout(int(query.get("ms", ["10000"])[0]) / 1000.0)
            try:
                self.connection.recv(1)
            except OSError:
                pass
        elif path == "/hugelength":
            # Announces far more than any client may take, sends a little and closes.
            self.send_response(200)
            self.send_header("Content-Length", query.get("length", ["10000000000"])[0])
            self.end_headers()
            self.wfile.write(b"x" * 65536)
            self.wfile.flush()
            self.close_connection = True
        elif path == "/badchunk":
            # A chunk-size line without a size, on a connection that stays open.
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            self.wfile.write(b"3\r\nabc\r\nzz\r\n\r\n")
            self.wfile.flush()
        elif path == "/empty":
            self.reply(200, b"")
        elif path == "/nocontent":
            # As servers send it: no length and no body.
            self.reply(204, b"", length=False)
        elif path.startswith("/status/"):
            self.reply(int(path[len("/status/"):]), "status page")
        elif path == "/bytes":
            size = int(query.get("size", ["100000"])[0])
            self.reply(200, bytes(i % 251 for i in range(size)))
        elif path == "/sync":
            self.sync(query, body)
        elif path == "/control":
            self.control(body)
        else:
            self.reply(404, "not found")

    def sync(self, query, body):
        with LOCK:
            SYNC["requests"].append([self.command, self.path])
            if self.command == "GET":
                mode = query.get("mode", [""])[0]
                name = query.get("filename", [""])[0]
                copy = SYNC["files"].get(name)
                if mode == "info":
                    if SYNC["info_reply"] is not None:
                        answer = SYNC["info_reply"].encode("utf-8")
                    elif copy is None:
                        answer = b"OK,0"
                    else:
                        answer = b"OK,%d" % copy["time"]
                    self.reply(200, answer)
                elif mode == "down":
                    data = copy["data"] if copy else b""
                    self.reply(SYNC["down_status"], data)
                else:
                    self.reply(200, b"NG,unknown mode")
                return
            fields = parse_multipart(self.headers.get("Content-Type", ""), body)
            SYNC["uploads"].append(fields)
            values = {f["name"]: f for f in fields}
            if SYNC["up_reply"] is not None:
                self.reply(200, SYNC["up_reply"].encode("utf-8"))
                return
            name = bytes.fromhex(values["filename"]["data"]).decode("utf-8")
            SYNC["files"][name] = {
                "time": int(bytes.fromhex(values["filetime"]["data"])),
                "data": bytes.fromhex(values["file"]["data"]),
            }
            self.reply(200, b"OK")

    def control(self, body):
        # A POST changes the sync state, one change a line: "file<TAB>name<TAB>time<TAB>hex data",
        # "info_reply<TAB>text", "up_reply<TAB>text", "down_status<TAB>number", "reset". Any request answers
        # with the state: "file" lines, "upload<TAB>index" then that upload's "field" lines, "request" lines.
        with LOCK:
            for line in body.decode("utf-8").splitlines():
                parts = line.split("\t")
                if parts[0] == "file":
                    SYNC["files"][parts[1]] = {"time": int(parts[2]), "data": bytes.fromhex(parts[3])}
                elif parts[0] in ("info_reply", "up_reply"):
                    SYNC[parts[0]] = parts[1]
                elif parts[0] == "down_status":
                    SYNC["down_status"] = int(parts[1])
                elif parts[0] == "reset":
                    SYNC.update({"files": {}, "info_reply": None, "up_reply": None, "down_status": 200,
                                 "uploads": [], "requests": []})
            lines = ["file\t%s\t%d\t%s" % (name, f["time"], f["data"].hex()) for name, f in SYNC["files"].items()]
            for index, fields in enumerate(SYNC["uploads"]):
                lines.append("upload\t%d" % index)
                lines.append(describe_fields("field", fields).rstrip("\n"))
            lines += ["request\t%s\t%s" % (method, path) for method, path in SYNC["requests"]]
        self.reply(200, "\n".join(line for line in lines if line) + "\n", {"Content-Type": "text/plain"})


def describe_fields(kind, fields):
    return "".join("%s\t%s\t%s\t%s\t%s\n" % (kind, f["name"], f["filename"] if f["filename"] is not None else "",
                                            f["content_type"], f["data"]) for f in fields)


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A client that gave up (a time-out, a cancel, a reset) closes while a slow answer is written.
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


def main():
    server = Server(("127.0.0.1", 0), Handler)
    print("ready %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
