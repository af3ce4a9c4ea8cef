#!/usr/bin/python3
"""A token endpoint for the OAuth tests, on 127.0.0.1, written from RFC 6749, 7636 and 8628.

    fakeoauth.py FOLDER

FOLDER/config.json (written by the test, read at every request; secrets only go this way):
  client_id, client_secret (may be empty: none required), refresh_token (the valid one),
  rotate (a refresh token that replaces it at the next refresh, once; empty: none),
  access_prefix, expires_in, fail_status (an HTTP status every token request gets, 0: none),
  device_script (list of answers to device polls: "authorization_pending", "slow_down",
  "expired_token", "access_denied" or "ok"), wrong_state (the authorize redirect carries
  another state).
FOLDER/events.jsonl gets one line per request: its path, its form or query, and the time.
The first line on standard output is "PORT <n>".
"""
import base64
import hashlib
import json
import os
import sys
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

FOLDER = sys.argv[1]
# The refresh token a rotation put in place of the configured one.
STATE = {"issued": 0, "codes": {}, "device_polls": 0, "rotated_from": None, "rotated_to": None}


def config():
    with open(os.path.join(FOLDER, "config.json"), encoding="utf-8") as f:
        return json.load(f)


def record(event):
    event["time"] = time.monotonic()
    with open(os.path.join(FOLDER, "events.jsonl"), "a", encoding="utf-8") as f:
        f.write(json.dumps(event) + "\n")


def s256(verifier):
    digest = hashlib.sha256(verifier.encode("ascii")).digest()
    return base64.urlsafe_b64encode(digest).rstrip(b"=").decode("ascii")


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self, status, body, headers=()):
        data = json.dumps(body).encode("utf-8") if body is not None else b""
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        if body is not None:
            self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def error(self, code, description=""):
        self.answer(400, {"error": code, "error_description": description})

    def grant(self, cfg, with_refresh):
        STATE["issued"] += 1
        body = {"access_token": "%s-%d" % (cfg["access_prefix"], STATE["issued"]),
                "token_type": "Bearer", "expires_in": cfg["expires_in"]}
        if with_refresh:
            body["refresh_token"] = with_refresh
        self.answer(200, body)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        record({"path": url.path, "form": query})
        if url.path != "/authorize":
            return self.answer(404, None)
        cfg = config()
        if query.get("client_id") != cfg["client_id"] or query.get("code_challenge_method") != "S256":
            return self.error("invalid_request")
        code = "code-%d" % (len(STATE["codes"]) + 1)
        STATE["codes"][code] = (query["code_challenge"], query["redirect_uri"])
        state = "forged-state" if cfg.get("wrong_state") else query["state"]
        target = query["redirect_uri"] + "?" + urllib.parse.urlencode({"code": code, "state": state})
        self.answer(302, None, [("Location", target)])

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        form = dict(urllib.parse.parse_qsl(self.rfile.read(length).decode("utf-8")))
        record({"path": self.path, "form": form})
        cfg = config()
        if self.path == "/device":
            if form.get("client_id") != cfg["client_id"]:
                return self.error("invalid_client")
            return self.answer(200, {"device_code": "device-1", "user_code": "WDJB-MJHT",
                                     "verification_uri": "https://example.com/device",
                                     "expires_in": 900, "interval": 1})
        if self.path != "/token":
            return self.answer(404, None)
        if cfg.get("fail_status"):
            return self.answer(cfg["fail_status"], None)
        if form.get("client_id") != cfg["client_id"] or (cfg["client_secret"] and form.get("client_secret") != cfg["client_secret"]):
            return self.error("invalid_client")
        kind = form.get("grant_type")
        if kind == "refresh_token":
            valid = cfg["refresh_token"]
            if STATE["rotated_from"] == valid:
                valid = STATE["rotated_to"]
            if form.get("refresh_token") != valid:
                return self.error("invalid_grant", "The refresh token has expired.")
            rotated = cfg.get("rotate", "")
            if rotated and valid == cfg["refresh_token"]:
                STATE["rotated_from"], STATE["rotated_to"] = valid, rotated
                return self.grant(cfg, rotated)
            return self.grant(cfg, None)
        if kind == "authorization_code":
            challenge, redirect = STATE["codes"].pop(form.get("code"), (None, None))
            if challenge is None or form.get("redirect_uri") != redirect or s256(form.get("code_verifier", "")) != challenge:
                return self.error("invalid_grant", "The code or its verifier does not match.")
            return self.grant(cfg, cfg["refresh_token"])
        if kind == "urn:ietf:params:oauth:grant-type:device_code":
            if form.get("device_code") != "device-1":
                return self.error("invalid_grant")
            script = cfg["device_script"]
            step = script[min(STATE["device_polls"], len(script) - 1)]
            STATE["device_polls"] += 1
            if step == "ok":
                return self.grant(cfg, cfg["refresh_token"])
            return self.error(step)
        return self.error("unsupported_grant_type")


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
