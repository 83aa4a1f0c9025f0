#!/usr/bin/env python3
"""A stand-in for PayPal's REST API, on 127.0.0.1 only, for tests and benchmarks.

It speaks HTTPS with a throwaway certificate authority it makes in FOLDER
(FOLDER/ca.pem: trust it through SSL_CERT_FILE), and answers the OAuth 2.0
token endpoint and the five payment-resources operations of PayPal's
"Payment Links and Buttons v1" API, checking PayPal's field rules on every
request and answering PayPal's error bodies on a bad one:
  https://developer.paypal.com/api/rest/authentication/
  https://developer.paypal.com/api/payment-links-buttons/v1
  https://developer.paypal.com/api/payment-links-buttons/v1/definitions/payment_resource_entity
  https://developer.paypal.com/api/payment-links-buttons/v1/payment-resources-get-list

Once listening it prints one JSON line on standard output: {"port": N,
"ca": PATH}. Tests steer it over the same port:
  POST /__control {"delay_ms": 50}          answer every API call after 50 ms
  POST /__control {"expire_tokens": true}   every token given so far expires
  POST /__control {"token_seconds": 2}      tokens given from now on last 2 s
  POST /__control {"expire_tokens_every": 60}  every token given so far expires at
                                            each 60th API call (that call is refused)
  POST /__control {"faults": [{"status": 429, "retry_after": 1}, {"status": 503},
                              {"reset": true}, {"delay_ms": 3000}, {"expire_tokens": true},
                              {"status": 200, "body": {...}}, {"status": 200, "raw": ["[", 1000]}]}
                                            the next API calls, one fault each (a body of
                                            its own, or a text repeated so many times)
  POST /__control {"faults": [{"cut_body": 10}, {"drip_ms": 200}, {"reset_body": 10}]}
                                            an answer of 100 bytes that ends after 10 of
                                            them, that sends a byte every 200 ms, or whose
                                            connection is reset after 10 of them
  POST /__control {"add_links": [LINE_ITEM, ...]}  links made elsewhere (the dashboard,
                                            another program), one line item each
  POST /__control {"remove_links": [PRODUCT_ID, ...]}  the links of those products
                                            deleted in the dashboard (their request ids
                                            are still answered, as PayPal's are)
  GET /__stats                              the calls counted by kind, the links
Each payment link is https://127.0.0.1:PORT/ncp/payment/CODE, a small page, CODE
the letters and digits of the resource's id (PLB-CODE), as PayPal's own links are
letters and digits.
"""

import argparse
import base64
import http.server
import json
import re
import secrets
import socket
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse
from pathlib import Path

VALUE = re.compile(r"^((-?[0-9]+)|(-?([0-9]+)?[.][0-9]+))$")
CURRENCY = re.compile(r"^[A-Z]{3}$")
REQUEST_ID = re.compile(r"^[0-9a-zA-Z_-]+$")
RESOURCE_ID = re.compile(r"^[A-Z]{3}-[A-Z0-9]+$")
PAGE_TOKEN = re.compile(r"^[a-zA-Z0-9_-]{1,255}$")
# https://developer.paypal.com/api/rest/reference/currency-codes/
WHOLE_CURRENCIES = {"JPY", "HUF", "TWD"}
RESOURCES = "/v1/checkout/payment-resources"


def make_certificates(folder: Path):
    def run(*args):
        subprocess.run(["openssl", *args], check=True, capture_output=True)
    ca_key, ca, key, csr, cert = (folder / n for n in ("ca-key.pem", "ca.pem", "key.pem", "csr.pem", "cert.pem"))
    run("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-days", "2",
        "-subj", "/CN=Stand-in PayPal test CA - TEST ONLY", "-keyout", str(ca_key), "-out", str(ca))
    run("req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
        "-subj", "/CN=127.0.0.1", "-keyout", str(key), "-out", str(csr))
    ext = folder / "ext.cnf"
    ext.write_text("subjectAltName=IP:127.0.0.1,DNS:localhost\n")
    run("x509", "-req", "-in", str(csr), "-CA", str(ca), "-CAkey", str(ca_key), "-CAcreateserial",
        "-days", "2", "-extfile", str(ext), "-out", str(cert))
    return ca, key, cert


class State:
    def __init__(self, client_id, client_secret, port):
        self.lock = threading.Lock()
        self.client_id, self.client_secret, self.port = client_id, client_secret, port
        self.tokens = {}  # token -> expiry (monotonic)
        self.token_seconds = 32400
        self.resources = {}  # id -> resource, in creation order
        self.by_request_id = {}  # PayPal-Request-Id -> (status, body)
        self.pages = {}  # page token -> offset
        self.delay_ms = 0
        self.expire_every = 0
        self.api_calls = 0
        self.faults = []
        self.counts = {}

    def count(self, kind):
        self.counts[kind] = self.counts.get(kind, 0) + 1


def error_body(name, message, issue=None, field=None):
    body = {"name": name, "message": message, "debug_id": secrets.token_hex(6)}
    if issue:
        body["details"] = [{"field": field or "", "issue": issue, "location": "body"}]
    return body


def invalid(issue, field):
    return 400, error_body("INVALID_REQUEST", "Request is not well-formed, syntactically incorrect, or violates "
                           "schema.", issue, field)


def check_resource(body, creating):
    """PayPal's rules for a payment resource: (status, error) or None."""
    if not isinstance(body, dict):
        return invalid("MALFORMED_REQUEST_JSON", "/")
    for name, wanted in (("integration_mode", "LINK"), ("type", "BUY_NOW")):
        if body.get(name) != wanted:
            return invalid("MISSING_REQUIRED_PARAMETER" if name not in body else "INVALID_PARAMETER_VALUE",
                           "/" + name)
    if "reusable" in body and body["reusable"] != "MULTIPLE":
        return invalid("INVALID_PARAMETER_VALUE", "/reusable")
    if "return_url" in body:
        url = body["return_url"]
        if not isinstance(url, str) or not re.match(r"^https?://[^\s]+$", url):
            return invalid("INVALID_PARAMETER_SYNTAX", "/return_url")
    items = body.get("line_items")
    if not isinstance(items, list) or len(items) != 1:
        return invalid("INVALID_PARAMETER_VALUE", "/line_items")
    item = items[0]
    for name in ("name", "product_id"):
        text = item.get(name)
        if not isinstance(text, str) or not text or "\n" in text or "\r" in text:
            return invalid("INVALID_PARAMETER_SYNTAX", f"/line_items/0/{name}")
    amount = item.get("unit_amount")
    if not isinstance(amount, dict) or not isinstance(amount.get("value"), str) \
            or not isinstance(amount.get("currency_code"), str):
        return invalid("MISSING_REQUIRED_PARAMETER", "/line_items/0/unit_amount")
    if not CURRENCY.match(amount["currency_code"]):
        return invalid("INVALID_CURRENCY_CODE", "/line_items/0/unit_amount/currency_code")
    if not VALUE.match(amount["value"]) or len(amount["value"]) > 32:
        return invalid("INVALID_PARAMETER_SYNTAX", "/line_items/0/unit_amount/value")
    if amount["currency_code"] in WHOLE_CURRENCIES and "." in amount["value"]:
        return 422, error_body("UNPROCESSABLE_ENTITY", "The requested action could not be performed.",
                               "DECIMAL_PRECISION", "/line_items/0/unit_amount/value")
    if float(amount["value"]) <= 0:
        return 422, error_body("UNPROCESSABLE_ENTITY", "The requested action could not be performed.",
                               "CANNOT_BE_ZERO_OR_NEGATIVE", "/line_items/0/unit_amount/value")
    if "collect_shipping_address" in item and not isinstance(item["collect_shipping_address"], bool):
        return invalid("INVALID_PARAMETER_SYNTAX", "/line_items/0/collect_shipping_address")
    return None


def make_handler(state: State):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def setup(self):
            super().setup()
            # Answers leave at once, as a real server's do, not after the
            # client's delayed acknowledgement.
            self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

        def reply(self, status, body=None, headers=()):
            data = b"" if body is None else json.dumps(body).encode()
            self.send_response(status)
            for name, value in headers:
                self.send_header(name, value)
            if body is not None:
                self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def broken_answer(self, fault):
            data = b"[" + b"0," * 49 + b"0]"  # 100 bytes
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.flush()
            if "drip_ms" in fault:
                for byte in data:
                    self.wfile.write(bytes([byte]))
                    self.wfile.flush()
                    time.sleep(fault["drip_ms"] / 1000)
                return
            cut = fault.get("cut_body", fault.get("reset_body"))
            self.wfile.write(data[:cut])
            self.wfile.flush()
            if "reset_body" in fault:
                self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
            self.close_connection = True
            self.connection.close()

        def reply_raw(self, status, data):
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def read_body(self):
            length = int(self.headers.get("Content-Length", "0"))
            if length > 1 << 20:
                raise ValueError("body too large")
            return self.rfile.read(length)

        def do_GET(self):
            self.route("GET")

        def do_POST(self):
            self.route("POST")

        def do_PUT(self):
            self.route("PUT")

        def do_DELETE(self):
            self.route("DELETE")

        def route(self, method):
            url = urllib.parse.urlsplit(self.path)
            raw = self.read_body() if method in ("POST", "PUT") else b""
            if url.path == "/__control" and method == "POST":
                return self.control(json.loads(raw or b"{}"))
            if url.path == "/__stats":
                with state.lock:
                    return self.reply(200, {"counts": dict(state.counts), "tokens": list(state.tokens),
                                            "resources": list(state.resources.values())})
            if url.path.startswith("/ncp/payment/") and method == "GET":
                return self.checkout_page(url.path.rsplit("/", 1)[-1])
            if url.path == "/v1/oauth2/token" and method == "POST":
                return self.token(raw)
            with state.lock:
                fault = state.faults.pop(0) if state.faults else {}
                delay = fault.get("delay_ms", state.delay_ms)
            if delay:
                time.sleep(delay / 1000)
            with state.lock:
                state.api_calls += 1
                if fault.get("expire_tokens") or (state.expire_every and state.api_calls % state.expire_every == 0):
                    state.tokens = {t: 0 for t in state.tokens}
                # The token is judged with the count: a call counted before an
                # expiry was served with the old token, whatever thread ran it.
                token_ok = state.tokens.get(self.bearer(), 0) > time.monotonic()
            if "cut_body" in fault or "drip_ms" in fault or "reset_body" in fault:
                return self.broken_answer(fault)
            if fault.get("reset"):
                # No answer at all: the connection is reset.
                self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
                self.close_connection = True
                self.connection.close()
                return
            if "status" in fault:
                with state.lock:
                    state.count("fault")
                headers = [("Retry-After", str(fault["retry_after"]))] if "retry_after" in fault else []
                if "raw" in fault:
                    text, times = fault["raw"]
                    return self.reply_raw(fault["status"], text.encode() * times)
                return self.reply(fault["status"], fault.get("body", error_body(
                    "RATE_LIMIT_REACHED" if fault["status"] == 429 else "INTERNAL_SERVER_ERROR",
                    "Stand-in fault")), headers)
            if not self.authorized(token_ok):
                return
            self.api(method, url, raw)

        def control(self, body):
            with state.lock:
                if "delay_ms" in body:
                    state.delay_ms = int(body["delay_ms"])
                if body.get("expire_tokens"):
                    state.tokens = {t: 0 for t in state.tokens}
                if "token_seconds" in body:
                    state.token_seconds = int(body["token_seconds"])
                if "expire_tokens_every" in body:
                    state.expire_every = int(body["expire_tokens_every"])
                state.faults.extend(body.get("faults", []))
                if body.get("clear_counts"):
                    state.counts = {}
                for product_id in body.get("remove_links", []):
                    for rid in [r for r, res in state.resources.items()
                                if res["line_items"][0]["product_id"] == product_id]:
                        del state.resources[rid]
                for item in body.get("add_links", []):
                    rid = "PLB-" + secrets.token_hex(8).upper()
                    state.resources[rid] = self.stored(rid, {"integration_mode": "LINK", "type": "BUY_NOW",
                                                             "line_items": [item]})
            self.reply(200, {})

        def token(self, raw):
            with state.lock:
                state.count("token")
            auth = self.headers.get("Authorization", "")
            expected = base64.b64encode(f"{state.client_id}:{state.client_secret}".encode()).decode()
            if auth != "Basic " + expected:
                return self.reply(401, {"error": "invalid_client", "error_description": "Client Authentication failed"})
            if urllib.parse.parse_qs(raw.decode()).get("grant_type") != ["client_credentials"]:
                return self.reply(400, {"error": "unsupported_grant_type", "error_description": "Grant Type is NULL"})
            token = "A21AA" + secrets.token_urlsafe(48)
            with state.lock:
                state.tokens[token] = time.monotonic() + state.token_seconds
                seconds = state.token_seconds
            self.reply(200, {"scope": "https://uri.paypal.com/services/checkout/payment-resources",
                             "access_token": token, "token_type": "Bearer", "app_id": "APP-STANDIN",
                             "expires_in": seconds, "nonce": secrets.token_hex(8)})

        def bearer(self):
            auth = self.headers.get("Authorization", "")
            return auth[7:] if auth.startswith("Bearer ") else ""

        def authorized(self, ok):
            if not ok:
                with state.lock:
                    state.count("unauthorized")
            if not ok:
                self.reply(401, error_body("AUTHENTICATION_FAILURE", "Authentication failed due to invalid "
                                           "authentication credentials or a missing Authorization header."))
            return ok

        def api(self, method, url, raw):
            path = url.path
            if path == RESOURCES and method == "GET":
                return self.list(urllib.parse.parse_qs(url.query))
            if path == RESOURCES and method == "POST":
                return self.create(raw)
            if path.startswith(RESOURCES + "/"):
                rid = path[len(RESOURCES) + 1:]
                if not RESOURCE_ID.match(rid) or len(rid) > 127:
                    return self.reply(*invalid("INVALID_PARAMETER_SYNTAX", "id"))
                return self.by_id(method, rid, raw)
            self.reply(404, error_body("NOT_FOUND", "The specified resource does not exist."))

        def list(self, query):
            with state.lock:
                state.count("list")
                token = query.get("page_token", [None])[0]
                if token is not None and ("page_size" in query or not PAGE_TOKEN.match(token)
                                          or token not in state.pages):
                    return self.reply(*invalid("INVALID_PARAMETER_VALUE", "page_token"))
                size_text = query.get("page_size", ["10"])[0]
                if not size_text.isdigit() or not 1 <= int(size_text) <= 100:
                    return self.reply(*invalid("INVALID_PARAMETER_VALUE", "page_size"))
                offset, size = state.pages[token] if token else (0, int(size_text))
                everything = list(state.resources.values())
                page = everything[offset:offset + size]
                body = {"resources": page, "links": []}
                if offset + size < len(everything):
                    next_token = secrets.token_urlsafe(12)
                    state.pages[next_token] = (offset + size, size)
                    body["links"].append({"href": f"https://127.0.0.1:{state.port}{RESOURCES}?page_token={next_token}",
                                          "rel": "next", "method": "GET"})
            self.reply(200, body)

        def stored(self, rid, body, old=None):
            now = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime())
            resource = dict(body)
            resource.setdefault("reusable", "MULTIPLE")
            resource.update({"id": rid, "payment_link": f"https://127.0.0.1:{state.port}/ncp/payment/{rid[4:]}",
                             "status": "ACTIVE", "create_time": old["create_time"] if old else now,
                             "update_time": now,
                             "links": [{"href": f"https://127.0.0.1:{state.port}{RESOURCES}/{rid}", "rel": "self",
                                        "method": "GET"}]})
            return resource

        def create(self, raw):
            request_id = self.headers.get("PayPal-Request-Id", "")
            if not REQUEST_ID.match(request_id) or len(request_id) > 108:
                return self.reply(*invalid("INVALID_PARAMETER_SYNTAX", "PayPal-Request-Id"))
            with state.lock:
                state.count("create")
                if request_id in state.by_request_id:
                    state.count("create_repeated")
                    return self.reply(*state.by_request_id[request_id])
            try:
                body = json.loads(raw)
            except ValueError:
                return self.reply(*invalid("MALFORMED_REQUEST_JSON", "/"))
            problem = check_resource(body, True)
            if problem:
                return self.reply(*problem)
            with state.lock:
                if request_id in state.by_request_id:
                    return self.reply(*state.by_request_id[request_id])
                rid = "PLB-" + secrets.token_hex(8).upper()
                resource = self.stored(rid, body)
                state.resources[rid] = resource
                state.by_request_id[request_id] = (201, resource)
            self.reply(201, resource)

        def by_id(self, method, rid, raw):
            with state.lock:
                state.count({"GET": "get", "PUT": "replace", "DELETE": "delete"}.get(method, "other"))
                old = state.resources.get(rid)
            if old is None:
                return self.reply(404, error_body("RESOURCE_NOT_FOUND", "The specified resource does not exist."))
            if method == "GET":
                return self.reply(200, old)
            if method == "DELETE":
                with state.lock:
                    state.resources.pop(rid, None)
                return self.reply(204)
            if method == "PUT":
                try:
                    body = json.loads(raw)
                except ValueError:
                    return self.reply(*invalid("MALFORMED_REQUEST_JSON", "/"))
                problem = check_resource(body, False)
                if problem:
                    return self.reply(*problem)
                with state.lock:
                    state.resources[rid] = resource = self.stored(rid, body, old)
                return self.reply(200, resource)
            self.reply(405, error_body("METHOD_NOT_SUPPORTED", "The server does not implement the method."))

        def checkout_page(self, code):
            with state.lock:
                resource = state.resources.get("PLB-" + code)
            if resource is None:
                data = b"<!DOCTYPE html><title>Not here</title>"
                status = 404
            else:
                item = resource["line_items"][0]
                from html import escape
                data = ("<!DOCTYPE html><title>Stand-in PayPal checkout</title>"
                        f"<h1 id=\"item\">{escape(item['name'])}</h1>"
                        f"<p id=\"price\">{escape(item['unit_amount']['value'])} "
                        f"{escape(item['unit_amount']['currency_code'])}</p>").encode()
                status = 200
            self.send_response(status)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

    return Handler


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder", type=Path)
    parser.add_argument("--client-id", default="standin-client")
    parser.add_argument("--client-secret", default="standin-secret")
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    args.folder.mkdir(parents=True, exist_ok=True)
    ca, key, cert = make_certificates(args.folder)

    class Server(http.server.ThreadingHTTPServer):
        # Room for every connection a client opens at once: socketserver's
        # backlog of 5 drops the rest, and each then waits a second for
        # its SYN to be sent again.
        request_queue_size = 128

        def handle_error(self, request, client_address):
            # A client that refuses the certificate or drops the connection
            # is part of the tests.
            pass

    server = Server(("127.0.0.1", args.port), None)
    server.daemon_threads = True
    port = server.server_address[1]
    state = State(args.client_id, args.client_secret, port)
    server.RequestHandlerClass = make_handler(state)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(str(cert), str(key))
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    print(json.dumps({"port": port, "ca": str(ca)}), flush=True)
    # Ends with its parent: standard input closes when the test is over.
    threading.Thread(target=lambda: (sys.stdin.read(), server.shutdown()), daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
