#!/usr/bin/env python3
"""A local stand-in for an RFC 3161 time-stamping service, for the signing tests: its
own throwaway authority (a self-signed certificate for time stamping), answering each
POSTed time-stamp query with openssl's reply. Prints "PORT <n>" and "CA <path>" (the
certificate a time stamp is checked against), then serves until ended.

    timestamp_server.py FOLDER
"""

import http.server
import os
import subprocess
import sys
import tempfile

CONFIG = """\
[tsa]
default_tsa = tsa_config

[tsa_config]
serial = {folder}/serial
crypto_device = builtin
signer_cert = {folder}/tsa.pem
signer_key = {folder}/tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha1, sha256, sha384, sha512
accuracy = secs:1
ordering = no
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
"""


def make_authority(folder):
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", f"{folder}/tsa.key",
                    "-out", f"{folder}/tsa.pem", "-days", "2", "-subj", "/CN=Throwaway Time Stamps",
                    "-addext", "extendedKeyUsage=critical,timeStamping",
                    "-addext", "keyUsage=critical,digitalSignature"],
                   check=True, capture_output=True)
    with open(f"{folder}/serial", "w") as serial:
        serial.write("01\n")
    with open(f"{folder}/tsa.cnf", "w") as config:
        config.write(CONFIG.format(folder=folder))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    make_authority(folder)

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            query = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            with tempfile.NamedTemporaryFile(dir=folder, suffix=".tsq") as request:
                request.write(query)
                request.flush()
                reply = subprocess.run(["openssl", "ts", "-reply", "-config", f"{folder}/tsa.cnf", "-queryfile",
                                        request.name], capture_output=True)
            if reply.returncode != 0:
                self.send_error(400, reply.stderr.decode(errors="replace")[:200])
                return
            self.send_response(200)
            self.send_header("Content-Type", "application/timestamp-reply")
            self.send_header("Content-Length", str(len(reply.stdout)))
            self.end_headers()
            self.wfile.write(reply.stdout)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    print(f"PORT {server.server_address[1]}", flush=True)
    print(f"CA {folder}/tsa.pem", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
