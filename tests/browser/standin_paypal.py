"""A stand-in for PayPal's web site, on 127.0.0.1 only.

It answers HTTPS with a throwaway certificate made at start, records every
form POST with the host name the browser asked for, and opens an encrypted
button as PayPal would: decrypts it with the stand-in PayPal key and checks
the seller's signature, with the openssl command-line tool.
"""

import base64
import hashlib
import http.server
import queue
import ssl
import subprocess
import threading
import urllib.parse
from dataclasses import dataclass
from pathlib import Path

RESPONSE_TITLE = "Stand-in PayPal"


@dataclass
class Post:
    host: str
    path: str
    content_type: str
    fields: dict  # name -> list of values, as parse_qs gives them


class StandInPayPal:
    def __init__(self, folder: Path):
        self.folder = folder
        self.posts: queue.Queue = queue.Queue()
        key, cert = folder / "tls-key.pem", folder / "tls-cert.pem"
        subprocess.run(
            ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
             "-days", "2", "-subj", "/CN=Stand-in PayPal - TEST ONLY",
             "-addext", "subjectAltName=DNS:www.paypal.com,DNS:www.sandbox.paypal.com",
             "-keyout", str(key), "-out", str(cert)],
            check=True, capture_output=True)
        self.spki_sha256 = spki_sha256(cert)

        posts = self.posts

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                body = self.rfile.read(length).decode("ascii", "replace")
                posts.put(Post(self.headers.get("Host", ""), self.path, self.headers.get("Content-Type", ""),
                               urllib.parse.parse_qs(body, keep_blank_values=True)))
                self.answer(200, f"<!DOCTYPE html><title>{RESPONSE_TITLE}</title><p>Received.")

            def do_GET(self):
                self.answer(404, "<!DOCTYPE html><title>Not here</title>")

            def answer(self, code, html):
                data = html.encode()
                self.send_response(code)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def log_message(self, *args):
                pass

        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()

    def next_post(self, timeout: float) -> Post:
        return self.posts.get(timeout=timeout)

    def open_button(self, encrypted: str, paypal_cert: Path, paypal_key: Path, seller_cert: Path) -> list:
        """The signed lines of an encrypted button; raises ValueError when it
        does not decrypt or is not signed by the seller."""
        folder = self.folder
        (folder / "button.pem").write_text(encrypted)
        decrypt = subprocess.run(
            ["openssl", "smime", "-decrypt", "-inform", "PEM", "-in", "button.pem", "-recip", str(paypal_cert),
             "-inkey", str(paypal_key), "-out", "signed.der"], cwd=folder, capture_output=True, text=True)
        if decrypt.returncode != 0:
            raise ValueError("does not decrypt with the PayPal key: " + decrypt.stderr)
        # The seller's self-signed certificate is the one trusted certificate.
        verify = subprocess.run(
            ["openssl", "smime", "-verify", "-inform", "DER", "-in", "signed.der", "-binary",
             "-CAfile", str(seller_cert), "-signer", "signer.pem", "-out", "data.txt"],
            cwd=folder, capture_output=True, text=True)
        if verify.returncode != 0:
            raise ValueError("the seller's signature does not verify: " + verify.stderr)
        if pem_der(folder / "signer.pem") != pem_der(seller_cert):
            raise ValueError("signed by another certificate than the seller's")
        return (folder / "data.txt").read_bytes().split(b"\n")


def pem_der(pem_file: Path) -> bytes:
    return ssl.PEM_cert_to_DER_cert(pem_file.read_text())


def spki_sha256(cert: Path) -> str:
    """base64 of the SHA-256 of the certificate's public key info, as
    Chromium's --ignore-certificate-errors-spki-list takes it."""
    spki = subprocess.run(["openssl", "x509", "-in", str(cert), "-noout", "-pubkey"],
                          check=True, capture_output=True).stdout
    der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "DER"], input=spki,
                         check=True, capture_output=True).stdout
    return base64.b64encode(hashlib.sha256(der).digest()).decode()
