#!/usr/bin/env python3
"""Servers the report tests talk to, started by the test program itself.

  TestServers.py cert  FOLDER NAME
  TestServers.py smtp  FOLDER [--no-starttls] [--cert CERTFOLDER/NAME]
  TestServers.py https FOLDER [--cert CERTFOLDER/NAME]
  TestServers.py http  FOLDER

Each listens on 127.0.0.1 on a free port, writes the port to FOLDER/port
once it accepts connections, and records what arrives in FOLDER:
  smtp:  one JSON file per session, session-N.json, written when the
         session has ended: the commands seen, whether TLS was on (with its
         version and cipher), the envelope, the message text with its
         Message-ID, how many reads and lines the message took, whether the
         client said QUIT, and how it closed ("close_notify" for a clean TLS
         close, "eof" for a plain one, "eof without close_notify",
         "timeout", or the TLS error);
  https, http: one JSON line per request in requests.jsonl (method, path,
         headers, body, and the client's port, which tells connections
         apart).
Certificates: NAME-cert.pem (and NAME-cert.der) with its key, made with
openssl for 127.0.0.1 and localhost when missing ("cert" makes one and ends);
the test decides whether it trusts it. Without --cert a server makes its own,
which nobody trusts. The server ends when its folder goes, and after five
minutes in any case, so nothing is left running.
"""
import http.server
import json
import os
import shutil
import socket
import ssl
import subprocess
import sys
import threading
import time

LIFETIME = 300


def make_certificate(base):
    cert = base + "-cert.pem"
    key = base + "-key.pem"
    der = base + "-cert.der"
    if not os.path.exists(cert):
        openssl = shutil.which("openssl") or "/usr/bin/openssl"
        subprocess.run([openssl, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "2", "-subj", "/CN=127.0.0.1",
                        "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
                        "-addext", "basicConstraints=critical,CA:TRUE",
                        "-addext", "keyUsage=critical,digitalSignature,keyEncipherment,keyCertSign",
                        "-addext", "extendedKeyUsage=serverAuth"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run([openssl, "x509", "-in", cert, "-outform", "DER", "-out", der + ".tmp"], check=True)
        os.replace(der + ".tmp", der)
    # The defaults a real server has: versions, key exchanges, ciphers and
    # session tickets as OpenSSL offers them.
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    return context


def write_atomic(path, text):
    with open(path + ".tmp", "w") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


def watch_folder(folder):
    start = time.time()
    while os.path.isdir(folder) and time.time() - start < LIFETIME:
        time.sleep(0.5)
    os._exit(0)


def detach_output():
    # The test's output pipes must not stay open through us.
    devnull = os.open(os.devnull, os.O_RDWR)
    for fd in (0, 1, 2):
        os.dup2(devnull, fd)
    os.close(devnull)


# A client that says nothing for this long has hung: the session is
# recorded as it stands.
SESSION_IDLE = 120


class SmtpSession:
    def __init__(self, conn, folder, index, context, offer_starttls):
        self.conn = conn
        self.conn.settimeout(SESSION_IDLE)
        self.folder = folder
        self.index = index
        self.context = context
        self.offer_starttls = offer_starttls
        self.record = {"commands": [], "tls": False, "tls_version": None, "cipher": None, "mail_from": None,
                       "rcpt": [], "data": None, "message_id": None, "data_reads": 0, "data_lines": 0,
                       "quit": False, "close": None}
        self.buffer = bytearray()
        self.start = 0
        self.reads = 0

    def send(self, text):
        self.conn.sendall(text.encode() + b"\r\n")

    def read_line(self):
        # Lines are taken from an offset: a message of megabytes is not
        # copied again for every line.
        while True:
            end = self.buffer.find(b"\r\n", self.start)
            if end >= 0:
                line = bytes(self.buffer[self.start:end])
                self.start = end + 2
                return line.decode("latin-1")
            del self.buffer[:self.start]
            self.start = 0
            chunk = self.conn.recv(65536)
            self.reads += 1
            if not chunk:
                raise EOFError("closed before QUIT")
            self.buffer += chunk

    def save(self):
        write_atomic(os.path.join(self.folder, "session-%d.json" % self.index), json.dumps(self.record))

    def read_data(self):
        self.reads = 0
        lines = []
        while True:
            line = self.read_line()
            if line == ".":
                break
            lines.append(line[1:] if line.startswith(".") else line)
        self.record["data_reads"] = self.reads
        self.record["data_lines"] = len(lines)
        self.record["data"] = "\r\n".join(lines) + "\r\n"
        for line in lines:
            if not line:
                break
            if line.lower().startswith("message-id:"):
                self.record["message_id"] = line.split(":", 1)[1].strip()

    def wait_for_close(self):
        """After QUIT: how the client ends the connection."""
        try:
            if self.start < len(self.buffer) or self.conn.recv(65536):
                self.record["close"] = "data after QUIT"
            else:
                self.record["close"] = "close_notify" if self.record["tls"] else "eof"
        except ssl.SSLEOFError:
            self.record["close"] = "eof without close_notify"
        except socket.timeout:
            self.record["close"] = "timeout"
        except (OSError, ssl.SSLError) as e:
            self.record["close"] = str(e)

    def run(self):
        try:
            self.send("220 127.0.0.1 test sink")
            while True:
                line = self.read_line()
                verb = line.split(" ", 1)[0].upper()
                self.record["commands"].append(line if verb != "DATA" else "DATA")
                if verb in ("EHLO", "HELO"):
                    if self.offer_starttls and not self.record["tls"]:
                        self.send("250-127.0.0.1\r\n250-8BITMIME\r\n250 STARTTLS")
                    else:
                        self.send("250-127.0.0.1\r\n250 8BITMIME")
                elif verb == "STARTTLS" and self.offer_starttls and not self.record["tls"]:
                    self.send("220 go ahead")
                    # A client that drops the connection without closing
                    # TLS is told apart from one that closes it.
                    self.conn = self.context.wrap_socket(self.conn, server_side=True, suppress_ragged_eofs=False)
                    self.record["tls"] = True
                    self.record["tls_version"] = self.conn.version()
                    self.record["cipher"] = self.conn.cipher()[0]
                    self.buffer = bytearray()
                    self.start = 0
                elif verb == "MAIL":
                    self.record["mail_from"] = line[5:].strip()
                    self.send("250 OK")
                elif verb == "RCPT":
                    self.record["rcpt"].append(line[5:].strip())
                    self.send("250 OK")
                elif verb == "DATA":
                    self.send("354 end with <CRLF>.<CRLF>")
                    self.read_data()
                    self.send("250 queued")
                elif verb == "QUIT":
                    self.record["quit"] = True
                    self.send("221 bye")
                    self.wait_for_close()
                    break
                elif verb in ("RSET", "NOOP"):
                    self.send("250 OK")
                else:
                    self.send("502 not implemented")
        except (EOFError, OSError, ssl.SSLError) as e:
            self.record["error"] = str(e)
        finally:
            self.save()
            try:
                self.conn.close()
            except OSError:
                pass


def serve_smtp(folder, context, offer_starttls):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    write_atomic(os.path.join(folder, "port"), str(listener.getsockname()[1]))
    index = 0
    while True:
        conn, _ = listener.accept()
        index += 1
        session = SmtpSession(conn, folder, index, context, offer_starttls)
        threading.Thread(target=session.run, daemon=True).start()


class CollectHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    lock = threading.Lock()
    folder = "."

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        entry = {"method": self.command, "path": self.path, "headers": dict(self.headers.items()),
                 "body": body.decode("latin-1"), "client_port": self.client_address[1]}
        if isinstance(self.connection, ssl.SSLSocket):
            entry["tls_version"] = self.connection.version()
            entry["cipher"] = self.connection.cipher()[0]
        with CollectHandler.lock:
            with open(os.path.join(CollectHandler.folder, "requests.jsonl"), "a") as f:
                f.write(json.dumps(entry) + "\n")
        self.send_response(204)
        self.send_header("Content-Length", "0")
        # A client that asks for the close is told so, as real servers do, so
        # that it does not send its next request on this connection.
        if self.headers.get("Connection", "").lower() == "close":
            self.send_header("Connection", "close")
        self.end_headers()

    do_POST = handle_any
    do_GET = handle_any
    do_HEAD = handle_any

    def log_message(self, *args):
        pass


def serve_http(folder, context):
    """Plain HTTP without a context."""
    CollectHandler.folder = folder
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), CollectHandler)
    server.daemon_threads = True
    if context:
        server.socket = context.wrap_socket(server.socket, server_side=True)
    write_atomic(os.path.join(folder, "port"), str(server.server_address[1]))
    server.serve_forever()


def main():
    detach_output()
    mode, folder = sys.argv[1], sys.argv[2]
    options = sys.argv[3:]
    os.makedirs(folder, exist_ok=True)
    if mode == "cert":
        make_certificate(os.path.join(folder, options[0]))
        return
    threading.Thread(target=watch_folder, args=(folder,), daemon=True).start()
    if mode == "http":
        serve_http(folder, None)
        return
    cert = os.path.join(folder, "own")
    if "--cert" in options:
        cert = options[options.index("--cert") + 1]
    context = make_certificate(cert)
    if mode == "smtp":
        serve_smtp(folder, context, "--no-starttls" not in options)
    else:
        serve_http(folder, context)


if __name__ == "__main__":
    main()
